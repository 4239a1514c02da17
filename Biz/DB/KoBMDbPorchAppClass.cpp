// The application-class table: the list of live classes and the save of a
// whole list in one deferred transaction.
#include "Biz/DB/KoBMDbPorchAppClass.h"

#include "Biz/DB/KoBMDbPorchStoreSupport.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/Log/LogHelper.h"

namespace ko {
namespace {

constexpr const char* kAppClassCreate =
    "CREATE TABLE IF NOT EXISTS %@ (classId INTEGER NOT NULL, name VARCHAR,lm integer, appClassOrder "
    "integer,delFlag integer, data text, primary key('classId'));";

}  // namespace

bool KoBMDbPorchAppClass::createAppClassTableWithConnection(const DatabasePtr& db) {
    return dbstore::createTableOnDemand(m_porch, kTableName, kAppClassCreate, db);
}

bool KoBMDbPorchAppClass::processCorruptAppClassTable(const std::string& tableName, const DatabasePtr& db,
                                                      const Error& error) {
    return dbstore::replaceCorruptTable(m_porch, tableName, kTableName, kAppClassCreate, db, error);
}

KoBMDAOAppClass KoBMDbPorchAppClass::appClassFromDatabaseResult(const KoSqlResultSet& row) {
    KoBMDAOAppClass appClass;
    appClass.classId = row.int64For("classId");
    appClass.lm = row.int64For("lm");
    appClass.delFlag = row.int64For("delFlag");
    appClass.order = row.int64For("appClassOrder");
    appClass.name = row.textFor("name");
    const auto data = KoBMDbPorch::objectFromJsonString(row.textFor("data"));
    if (!data.is_null()) appClass.data = data;
    return appClass;
}

std::optional<std::vector<KoBMDAOAppClass>> KoBMDbPorchAppClass::getAppClassList(Error* error) {
    std::optional<std::vector<KoBMDAOAppClass>> classes;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            classes.emplace();
            createAppClassTableWithConnection(db);
            const auto table = m_porch.getTableName(kTableName);
            if (!KoBMDbPorch::isIdentifier(table)) return;
            if (dbstore::queryRows(
                    *db, "select * from " + table + " where delFlag = 0", {},
                    [&](const KoSqlResultSet& row) { classes->push_back(appClassFromDatabaseResult(row)); }))
                return;
            const auto failure = db->lastError();
            if (error) *error = failure;
            processCorruptAppClassTable(table, db, failure);
            KO_LOG(LogHelper::kInfo, "getAppClassList error=" + failure.describe());
        },
        error);
    return classes;
}

bool KoBMDbPorchAppClass::updateAppClassList(const std::vector<KoBMDAOAppClass>& classes, Error* error) {
    if (classes.empty()) return false;
    return dbstore::runBatch(
        m_porch, classes.size(),
        [&](const DatabasePtr& db, std::size_t i, Error& failure) {
            const auto& appClass = classes[i];
            createAppClassTableWithConnection(db);
            // Resolved per record: a table replaced for one receives the next ones.
            const auto table = m_porch.getTableName(kTableName);
            std::string data;
            if (appClass.data) data = KoBMDbPorch::jsonStringFromObject(*appClass.data, &failure);
            bool ok =
                !failure && KoBMDbPorch::isIdentifier(table) &&
                db->executeUpdate(
                    "insert or replace into " + table +
                        " (classId,name,lm,delFlag,appClassOrder,data) values (?,?,?,?,?,?)",
                    {appClass.classId, appClass.name, appClass.lm, appClass.delFlag, appClass.order, data});
            if (ok) return true;
            if (!failure) {
                failure = db->lastError();
                processCorruptAppClassTable(table, db, failure);
            }
            KO_LOG(LogHelper::kInfo,
                   "updateAppClassList(insert or relplace):classId=" + std::to_string(appClass.classId) +
                       ",name=" + appClass.name + ",error=" + failure.describe());
            return false;
        },
        error);
}

}  // namespace ko
