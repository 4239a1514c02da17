// ko::KoBMDbPorch: the one data-access object over a database pool.
//
// It holds the pool, the table map that sends a logical table name to the
// physical table standing for it (a table found corrupt is replaced by an
// empty one named "<logical>_<ms since 1970>" instead of rebuilding the whole
// file; the map lives in the table "KOTableMap" and survives restarts), and
// the table registration: the physical tables known to exist in this run.
// Stores of other subsystems add their tables on top of it (create on first
// use, repair on SQLite code 11), each resolving its physical name with
// getTableName() before every statement.
//
// Statements: values reach SQL only as bound parameters. The builders
// (genInsertSQL, genUpdateSQL) put column names and a table name into the
// text, so they refuse anything that is not an identifier
// ([A-Za-z_][A-Za-z0-9_]*) with an error before any SQL is made. Names read
// back from the file (map rows) are held to the same rule: a stored MAPNAME
// that is no identifier is ignored with a WARNING.
//
// Runners borrow a connection of their own for one statement; operations
// taking a connection work on one the caller has borrowed. Failures are
// logged once at INFO and reported through the optional error out; nothing
// throws.
//
// Thread affinity: any thread. The table map and the registration have one
// lock each, held only for one lookup, insertion or removal, never across a
// statement.
#pragma once

#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

// One row of the table map.
struct KOTableMapRow {
    std::string tableName;  // logical name
    std::string mapName;    // physical table standing for it
    // Per-chat message tables: the base message id up to which the chat's
    // history was deleted (0 when none).
    std::uint64_t deleteContact_Basemsgid = 0;

    friend bool operator==(const KOTableMapRow&, const KOTableMapRow&) = default;
};

class KoBMDbPorch {
public:
    using Json = nlohmann::ordered_json;
    using DatabasePtr = std::shared_ptr<KoSqlDatabase>;
    using TableMap = std::map<std::string, KOTableMapRow>;

    static constexpr const char* kErrorDomain = "KoBMDbPorch";
    enum ErrorCode { kBadIdentifier = 1, kEmptyDictionary = 2, kBadJson = 3 };
    static constexpr const char* kTableMapTable = "KOTableMap";

    // Loads the stored table map through the pool. `clock` (default: the
    // default clock) dates repairs.
    explicit KoBMDbPorch(std::shared_ptr<ZTKoDatabasePool> pool, std::shared_ptr<Clock> clock = nullptr);

    const std::shared_ptr<ZTKoDatabasePool>& databasePool() const { return m_databasePool; }

    // ---- table map
    // The map as stored in "KOTableMap" (rows with an empty TABLENAME or
    // MAPNAME left out); empty when the table cannot be read.
    TableMap getTableMap();
    TableMap tableMap() { return getTableMap(); }
    // A snapshot of the in-memory map.
    TableMap corruptTableMap() const;
    // Stores the row through the caller's connection and puts it into the
    // in-memory map (even when the statement failed); answers `mapName`.
    std::string updateTableMap(const std::string& tableName, const std::string& mapName,
                               std::uint64_t deleteContactBasemsgid, const DatabasePtr& db);
    // The physical name of a logical one (the name itself when unmapped).
    std::string getTableName(const std::string& tableName) const;
    // Maps the logical name to "<name>_<ms now>" (delete id 0), drops it from
    // the registration and answers the new physical name.
    std::string repairCorruptTable(const std::string& tableName, const DatabasePtr& db);
    // Whether "select 1 from <name> limit 1" runs on the connection.
    bool tableExists(const std::string& tableName, const DatabasePtr& db);

    // ---- table registration
    std::map<std::string, std::string> tableDictionary() const;
    bool isTableRegistered(const std::string& physicalName) const;
    void registerTable(const std::string& physicalName);
    void unregisterTable(const std::string& physicalName);

    // ---- statement runners (each borrows its own connection)
    // Named ":name" parameters from the object `param`; object and array
    // values are stored as their pretty-printed JSON text.
    bool execute_updateWithDictParam(std::string_view sql, const Json& param, std::int64_t* lastInsertRowId,
                                     Error* error);
    bool execute_updateWithDictParam(std::string_view sql, const Json& param, Error* error) {
        return execute_updateWithDictParam(sql, param, nullptr, error);
    }
    bool execute_updateSql(std::string_view sql, std::int64_t* lastInsertRowId, Error* error);
    bool execute_update(std::string_view sql, Error* error) { return execute_updateSql(sql, nullptr, error); }
    bool execute_delete(std::string_view sql, Error* error) { return execute_updateSql(sql, nullptr, error); }
    bool execute_insert(std::string_view sql, std::int64_t* lastInsertRowId, Error* error) {
        return execute_updateSql(sql, lastInsertRowId, error);
    }
    // "?" placeholders bound in order. A missing connection is not reported
    // through `error`.
    bool execute_updateWithError(Error* error, std::string_view sql,
                                 const std::vector<KoSqlValue>& arguments);
    // The rows as objects from column name to value (SQL NULL as null); none
    // without a connection or when the query cannot run. Rows read before an
    // error are still answered, the error goes to `error`.
    std::optional<Json> execute_query(std::string_view sql, Error* error);
    // The pool's borrow, for the stores.
    void getDatabase(const ZTKoDatabasePool::Block& block, Error* error);

    // ---- builders and conversions
    // "insert or replace into T (a, b) values (:a, :b)"; none (and *error)
    // for an empty dictionary or a name that is no identifier.
    static std::optional<std::string> genInsertSQL(const Json& dictionary, std::string_view tableName,
                                                   Error* error = nullptr);
    // "update T set a = :a, b = :b " (the caller appends its where clause).
    static std::optional<std::string> genUpdateSQL(const Json& dictionary, std::string_view tableName,
                                                   Error* error = nullptr);
    static bool isIdentifier(std::string_view name);
    // `format` with every "%@" replaced by `tableName` (schema statements
    // written once for any physical name).
    static std::string withTableName(std::string_view format, const std::string& tableName);
    // The name as an SQL identifier in double quotes (inner quotes doubled),
    // for names read from the file.
    static std::string quoteIdentifier(std::string_view name);
    // Every row of the result set (rows without columns skipped); closes it.
    static Json queryByDbResultSet(KoSqlResultSet& resultSet);
    // Null for empty text; null and *error when the text is no JSON.
    static Json objectFromJsonString(std::string_view text, Error* error = nullptr);
    // "" for null; otherwise pretty-printed JSON; "" and *error when the value
    // holds text that is not UTF-8.
    static std::string jsonStringFromObject(const Json& object, Error* error = nullptr);

    // ---- repair of the group-chat and calendar tables
    // On code 11 only: repairs `orginTableName`, logs, and creates the table
    // again under its new name; any other code answers false and does nothing.
    bool processCorruptTable(const std::string& tableName, const std::string& orginTableName,
                             const DatabasePtr& db, const Error& error);
    // The table protocol for KoChat, KoChatCard, KoChatMember and KOCalendar;
    // false for any other name. The first argument is ignored.
    bool createTableWithConnection(const std::string& ignored, const std::string& orginTableName,
                                   const DatabasePtr& db);

private:
    void initTableMap();
    void logFailure(std::string_view sql, const Error& error) const;
    // Borrows, runs the statement, reports a failure through `error` and the
    // log; the borrow's own error goes to `borrowError`.
    bool runUpdate(std::string_view sql, const std::function<bool(KoSqlDatabase&)>& statement,
                   std::int64_t* lastInsertRowId, Error* error, Error* borrowError);

    const std::shared_ptr<ZTKoDatabasePool> m_databasePool;
    const std::shared_ptr<Clock> m_clock;
    mutable std::mutex m_tableDictionaryLock;
    std::map<std::string, std::string> m_tableDictionary;
    mutable std::mutex m_corruptTableMapLock;
    TableMap m_corruptTableMap;
};

}  // namespace ko
