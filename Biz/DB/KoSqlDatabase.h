// ko::KoSqlDatabase and ko::KoSqlResultSet: one connection to an SQLite file
// encrypted with SQLCipher, and the rows of one query on it.
//
// A connection is made for a path and, when the file is encrypted, carries
// its key text. open() opens the file read-write (creating it when missing)
// and applies the key at once, before anything else; a busy database is
// retried for up to 2 seconds before a statement fails. No statement is kept
// prepared between calls. Values reach statements only as bound parameters:
// positional ("?"), named (":name", from a JSON object) or a list.
//
// Errors: every call records the connection's last error (code, extended
// code, message); lastErrorCode() is SQLite's primary code (0 when the last
// call succeeded). A missing table is an error whose message starts with
// "no such table:".
//
// Pool attachment: the pool that lent a connection is attached to it
// (weakly); free() returns the connection to that pool, forceClose() closes it
// and drops it from the pool.
//
// Thread affinity: a connection and its result sets are used by one thread at
// a time (SQLite's multi-threaded mode); the pool hands them out so.
#pragma once

#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ko {

class ZTKoDatabasePool;
class KoSqlDatabase;

// One value bound to a statement or read from a row.
class KoSqlValue {
public:
    using Blob = std::vector<std::uint8_t>;
    // null, signed 64-bit, unsigned 64-bit (stored as its bit pattern),
    // double, UTF-8 text, blob, bool (stored as 0 or 1).
    using Variant =
        std::variant<std::monostate, std::int64_t, std::uint64_t, double, std::string, Blob, bool>;

    KoSqlValue() = default;
    KoSqlValue(std::nullptr_t) {}
    KoSqlValue(bool value) : m_value(value) {}
    KoSqlValue(int value) : m_value(std::int64_t{value}) {}
    KoSqlValue(long value) : m_value(std::int64_t{value}) {}
    KoSqlValue(long long value) : m_value(std::int64_t{value}) {}
    KoSqlValue(unsigned value) : m_value(std::int64_t{value}) {}
    KoSqlValue(unsigned long value) : m_value(std::uint64_t{value}) {}
    KoSqlValue(unsigned long long value) : m_value(std::uint64_t{value}) {}
    KoSqlValue(double value) : m_value(value) {}
    KoSqlValue(std::string value) : m_value(std::move(value)) {}
    KoSqlValue(std::string_view value) : m_value(std::string(value)) {}
    KoSqlValue(const char* value) : m_value(value ? Variant(std::string(value)) : Variant()) {}
    KoSqlValue(Blob value) : m_value(std::move(value)) {}

    // A JSON scalar as its value (null, bool, integers, double, text, binary
    // as blob); objects and arrays as their compact JSON text.
    static KoSqlValue fromJson(const nlohmann::ordered_json& json);

    const Variant& value() const { return m_value; }
    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }

private:
    Variant m_value;
};

// The rows of one query. next() steps to the next row (false at the end or
// on an error, which the connection records). Columns are read by index
// (0-based) or by name; a name that is no column reads as null.
class KoSqlResultSet {
public:
    ~KoSqlResultSet();
    KoSqlResultSet(const KoSqlResultSet&) = delete;
    KoSqlResultSet& operator=(const KoSqlResultSet&) = delete;

    bool next();
    void close();
    bool isClosed() const;

    int columnCount() const;
    std::string columnName(int index) const;
    // -1 when no column has that name (compared case-insensitively, as SQLite does).
    int columnIndex(std::string_view name) const;

    bool isNull(int index) const;
    bool isNull(std::string_view name) const;
    std::int64_t int64At(int index) const;
    std::int64_t int64For(std::string_view name) const;
    std::uint64_t uint64At(int index) const;  // the bit pattern of the stored integer
    std::uint64_t uint64For(std::string_view name) const;
    double doubleAt(int index) const;
    double doubleFor(std::string_view name) const;
    std::string textAt(int index) const;  // "" for null
    std::string textFor(std::string_view name) const;
    KoSqlValue::Blob blobAt(int index) const;
    KoSqlValue::Blob blobFor(std::string_view name) const;
    bool boolAt(int index) const;
    bool boolFor(std::string_view name) const;
    // The value with its stored type: null, integer, double, text or binary.
    nlohmann::ordered_json jsonAt(int index) const;
    // The current row as an object from column name to value (SQL NULL as null).
    nlohmann::ordered_json rowDictionary() const;

private:
    friend class KoSqlDatabase;
    struct PassKey {};

public:
    KoSqlResultSet(PassKey, std::weak_ptr<KoSqlDatabase> database, sqlite3_stmt* statement);

private:
    std::weak_ptr<KoSqlDatabase> m_database;
    sqlite3_stmt* m_statement = nullptr;
};

class KoSqlDatabase : public std::enable_shared_from_this<KoSqlDatabase> {
    struct PassKey {};

public:
    using Json = nlohmann::ordered_json;
    using ResultSet = std::shared_ptr<KoSqlResultSet>;

    static std::shared_ptr<KoSqlDatabase> databaseWithPath(std::filesystem::path path);
    KoSqlDatabase(PassKey, std::filesystem::path path);
    ~KoSqlDatabase();

    const std::filesystem::path& databasePath() const { return m_path; }
    // The key text applied at open(); none for an unencrypted file. Never logged.
    void setKey(std::optional<std::string> key);

    // Opens read-write, creating the file; applies the key first; busy time-out 2 s.
    bool open();
    bool close();
    bool isOpen() const;
    // Whether the connection works: a query of the table list succeeds.
    bool goodConnection();

    void setTraceExecution(bool on);
    void setLogsErrors(bool on);

    // Statements without result rows. "?" placeholders take `arguments` in order.
    bool executeUpdate(std::string_view sql, const std::vector<KoSqlValue>& arguments = {});
    // ":name" placeholders take the values of the JSON object `parameters`
    // (objects and arrays as compact JSON text).
    bool executeUpdateWithParameterDictionary(std::string_view sql, const Json& parameters);
    // Queries; a null result when the statement could not be prepared or bound.
    ResultSet executeQuery(std::string_view sql, const std::vector<KoSqlValue>& arguments = {});
    ResultSet executeQueryWithParameterDictionary(std::string_view sql, const Json& parameters);

    // The last error: SQLite's primary code (& 0xFF), the extended code and message.
    int lastErrorCode() const;
    int lastExtendedErrorCode() const;
    std::string lastErrorMessage() const;
    bool hadError() const;
    // The last error as an Error of kErrorDomain with the primary code and the
    // message; a default Error when there is none.
    Error lastError() const;
    static constexpr const char* kErrorDomain = "KoSqlDatabase";

    std::int64_t lastInsertRowId() const;
    int changes() const;

    bool beginDeferredTransaction();
    bool beginImmediateTransaction();
    bool beginExclusiveTransaction();
    bool commit();
    bool rollback();
    bool isInTransaction() const;

    bool tableExists(std::string_view tableName);

    void closeOpenResultSets();
    void clearCachedStatements();

    // Pool attachment (see above).
    void setDatabasePool(const std::shared_ptr<ZTKoDatabasePool>& pool);
    std::shared_ptr<ZTKoDatabasePool> databasePool() const;
    void free();
    void forceClose();

    // Test hook: every statement that names the table `tableName` fails with
    // `code` (0 removes the entry) in every connection of the process.
    static void forceErrorForTableForTesting(const std::string& tableName, int code);
    static void clearForcedErrorsForTesting();

    // The raw handle, for the pool's set-up only.
    sqlite3* sqliteHandle() const { return m_db; }

private:
    friend class KoSqlResultSet;

    sqlite3_stmt* prepare(std::string_view sql);
    bool bindPositional(sqlite3_stmt* statement, const std::vector<KoSqlValue>& arguments);
    bool bindNamed(sqlite3_stmt* statement, const Json& parameters);
    bool runUpdate(sqlite3_stmt* statement);
    ResultSet makeResultSet(sqlite3_stmt* statement);
    void recordSuccess();
    // The handle's current error, after a call that answered `rc`.
    void recordError(int rc, const char* step);
    void recordFailure(int code, int extendedCode, std::string message);

    const std::filesystem::path m_path;
    std::optional<std::string> m_key;
    sqlite3* m_db = nullptr;
    bool m_traceExecution = false;
    bool m_logsErrors = false;
    int m_lastErrorCode = 0;
    int m_lastExtendedErrorCode = 0;
    std::string m_lastErrorMessage;
    std::weak_ptr<ZTKoDatabasePool> m_pool;
    std::mutex m_resultSetsLock;
    std::vector<std::weak_ptr<KoSqlResultSet>> m_openResultSets;
};

}  // namespace ko
