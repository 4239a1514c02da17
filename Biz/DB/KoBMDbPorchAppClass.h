// ko::KoBMDbPorchAppClass: the app center's application classes in the
// user's database (table "AppClass"), a category of the porch, and the plain
// record KoBMDAOAppClass. A class whose delFlag is not 0 is kept but not
// listed; a save writes every record in one deferred transaction.
//
// Every value is a bound parameter. On SQLite code 11 the table is replaced
// by an empty one; a failing record of a save is logged and the rest are
// still written.
//
// Thread affinity: any thread; every call runs synchronously on one
// connection borrowed for it.
#pragma once

#include "Biz/DB/KoBMDbPorch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class KoSqlResultSet;

struct KoBMDAOAppClass {
    std::int64_t classId = 0;
    std::int64_t lm = 0;
    std::int64_t order = 0;
    std::string name;
    std::int64_t delFlag = 0;
    std::optional<nlohmann::ordered_json> data;

    friend bool operator==(const KoBMDAOAppClass&, const KoBMDAOAppClass&) = default;
};

class KoBMDbPorchAppClass {
public:
    using Json = KoBMDbPorch::Json;
    using DatabasePtr = KoBMDbPorch::DatabasePtr;

    static constexpr const char* kTableName = "AppClass";

    explicit KoBMDbPorchAppClass(KoBMDbPorch& porch) : m_porch(porch) {}

    // The table on the caller's connection: known, present or created.
    bool createAppClassTableWithConnection(const DatabasePtr& db);
    // The live classes (delFlag 0) in the database's order; none without a
    // connection. A read error fills *error; the rows read before it are kept.
    std::optional<std::vector<KoBMDAOAppClass>> getAppClassList(Error* error = nullptr);
    // False for an empty list (nothing touched), without a connection, or
    // when any record failed; *error then holds the first failure.
    bool updateAppClassList(const std::vector<KoBMDAOAppClass>& classes, Error* error = nullptr);
    static KoBMDAOAppClass appClassFromDatabaseResult(const KoSqlResultSet& row);
    // Replaces the table after code 11; false (and nothing done) for any other code.
    bool processCorruptAppClassTable(const std::string& tableName, const DatabasePtr& db, const Error& error);

private:
    KoBMDbPorch& m_porch;
};

}  // namespace ko
