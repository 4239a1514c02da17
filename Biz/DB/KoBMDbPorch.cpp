// The porch's table map, runners and builders. The runners never hold a map
// or registration lock while a statement runs; the builders check every name
// they put into SQL text before making any.
#include "Biz/DB/KoBMDbPorch.h"

#include "Biz/Common/BaseDataProvider.h"
#include "Biz/Log/LogHelper.h"

#include <chrono>

namespace ko {
namespace {

using Json = KoBMDbPorch::Json;

constexpr int kKoBMDbPorchJsonIndent = 2;

// Checks the table and the keys of a builder's dictionary; logs and fills
// `error` on the first bad one.
bool builderNamesValid(const Json& dictionary, std::string_view tableName, const char* builder,
                       Error* error) {
    auto refuse = [&](int code, const std::string& why) {
        KO_LOG(LogHelper::kError, std::string(builder) + ": " + why);
        if (error) *error = Error(KoBMDbPorch::kErrorDomain, code, why);
        return false;
    };
    if (!dictionary.is_object() || dictionary.empty())
        return refuse(KoBMDbPorch::kEmptyDictionary, "the dictionary must be a non-empty object");
    if (!KoBMDbPorch::isIdentifier(tableName))
        return refuse(KoBMDbPorch::kBadIdentifier, "refused table name \"" + std::string(tableName) + "\"");
    for (const auto& [key, value] : dictionary.items())
        if (!KoBMDbPorch::isIdentifier(key))
            return refuse(KoBMDbPorch::kBadIdentifier, "refused column name \"" + key + "\"");
    return true;
}

}  // namespace

KoBMDbPorch::KoBMDbPorch(std::shared_ptr<ZTKoDatabasePool> pool, std::shared_ptr<Clock> clock)
    : m_databasePool(std::move(pool)), m_clock(clock ? std::move(clock) : Clock::defaultClock()) {
    initTableMap();
}

void KoBMDbPorch::initTableMap() {
    auto stored = getTableMap();
    std::lock_guard lock(m_corruptTableMapLock);
    for (auto& [name, row] : stored) m_corruptTableMap[name] = std::move(row);
}

KoBMDbPorch::TableMap KoBMDbPorch::getTableMap() {
    TableMap map;
    if (!m_databasePool) return map;
    m_databasePool->getDatabase([&](const DatabasePtr& db, const Error&) {
        if (!db) return;
        auto rows = db->executeQuery(std::string("select * from ") + kTableMapTable);
        if (!rows) return;
        while (rows->next()) {
            KOTableMapRow row{rows->textFor("TABLENAME"), rows->textFor("MAPNAME"),
                              rows->uint64For("DELETE_CONTACT_BASEMSGID")};
            if (row.tableName.empty() || row.mapName.empty()) continue;
            if (!isIdentifier(row.mapName)) {
                KO_LOG(LogHelper::kWarning, "table map row of " + row.tableName + " ignored: \"" +
                                                row.mapName + "\" is no table name");
                continue;
            }
            map[row.tableName] = std::move(row);
        }
        rows->close();
    });
    return map;
}

KoBMDbPorch::TableMap KoBMDbPorch::corruptTableMap() const {
    std::lock_guard lock(m_corruptTableMapLock);
    return m_corruptTableMap;
}

std::string KoBMDbPorch::updateTableMap(const std::string& tableName, const std::string& mapName,
                                        std::uint64_t deleteContactBasemsgid, const DatabasePtr& db) {
    if (db)
        db->executeUpdate("replace into KOTableMap(TABLENAME,MAPNAME,DELETE_CONTACT_BASEMSGID) values(?,?,?)",
                          {tableName, mapName, deleteContactBasemsgid});
    std::lock_guard lock(m_corruptTableMapLock);
    m_corruptTableMap[tableName] = KOTableMapRow{tableName, mapName, deleteContactBasemsgid};
    return mapName;
}

std::string KoBMDbPorch::getTableName(const std::string& tableName) const {
    if (tableName.empty()) return tableName;
    std::lock_guard lock(m_corruptTableMapLock);
    const auto it = m_corruptTableMap.find(tableName);
    if (it != m_corruptTableMap.end() && !it->second.mapName.empty()) return it->second.mapName;
    return tableName;
}

std::string KoBMDbPorch::repairCorruptTable(const std::string& tableName, const DatabasePtr& db) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock->wallNow().time_since_epoch());
    const auto newName = tableName + "_" + std::to_string(static_cast<std::uint64_t>(ms.count()));
    updateTableMap(tableName, newName, 0, db);
    unregisterTable(tableName);
    return newName;
}

bool KoBMDbPorch::tableExists(const std::string& tableName, const DatabasePtr& db) {
    if (!db) return false;
    auto rows = db->executeQuery("select 1 from " + quoteIdentifier(tableName) + " limit 1");
    if (!rows) return false;
    rows->close();
    return true;
}

std::map<std::string, std::string> KoBMDbPorch::tableDictionary() const {
    std::lock_guard lock(m_tableDictionaryLock);
    return m_tableDictionary;
}

bool KoBMDbPorch::isTableRegistered(const std::string& physicalName) const {
    std::lock_guard lock(m_tableDictionaryLock);
    return m_tableDictionary.count(physicalName) != 0;
}

void KoBMDbPorch::registerTable(const std::string& physicalName) {
    std::lock_guard lock(m_tableDictionaryLock);
    m_tableDictionary[physicalName] = physicalName;
}

void KoBMDbPorch::unregisterTable(const std::string& physicalName) {
    std::lock_guard lock(m_tableDictionaryLock);
    m_tableDictionary.erase(physicalName);
}

void KoBMDbPorch::logFailure(std::string_view sql, const Error& error) const {
    KO_LOG(LogHelper::kInfo,
           "DB Error--when execute sql[" + std::string(sql) + "], error=" + error.describe());
}

bool KoBMDbPorch::execute_updateWithDictParam(std::string_view sql, const Json& param,
                                              std::int64_t* lastInsertRowId, Error* error) {
    Json bound = Json::object();
    if (!param.is_null() && !param.is_object()) {
        const Error bad(kErrorDomain, kBadJson, "the parameters must be a dictionary");
        logFailure(sql, bad);
        if (error) *error = bad;
        return false;
    }
    if (param.is_object()) {
        for (const auto& [key, value] : param.items()) {
            if (!value.is_object() && !value.is_array()) {
                bound[key] = value;
                continue;
            }
            Error jsonError;
            auto text = jsonStringFromObject(value, &jsonError);
            if (jsonError) {
                // Binding the container some other way would store a different
                // text than the one asked for: refuse the statement instead.
                KO_LOG(LogHelper::kInfo, "jsonStringFromObject json转换报错: " + jsonError.describe());
                if (error) *error = jsonError;
                return false;
            }
            bound[key] = std::move(text);
        }
    }
    return runUpdate(
        sql, [&](KoSqlDatabase& db) { return db.executeUpdateWithParameterDictionary(sql, bound); },
        lastInsertRowId, error, error);
}

bool KoBMDbPorch::execute_updateSql(std::string_view sql, std::int64_t* lastInsertRowId, Error* error) {
    return runUpdate(
        sql, [&](KoSqlDatabase& db) { return db.executeUpdate(sql); }, lastInsertRowId, error, error);
}

bool KoBMDbPorch::execute_updateWithError(Error* error, std::string_view sql,
                                          const std::vector<KoSqlValue>& arguments) {
    return runUpdate(
        sql, [&](KoSqlDatabase& db) { return db.executeUpdate(sql, arguments); }, nullptr, error, nullptr);
}

bool KoBMDbPorch::runUpdate(std::string_view sql, const std::function<bool(KoSqlDatabase&)>& statement,
                            std::int64_t* lastInsertRowId, Error* error, Error* borrowError) {
    bool ok = false;
    if (!m_databasePool) return false;
    m_databasePool->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            ok = statement(*db);
            if (!ok) {
                const auto failure = db->lastError();
                logFailure(sql, failure);
                if (error) *error = failure;
            }
            if (lastInsertRowId) *lastInsertRowId = db->lastInsertRowId();
        },
        borrowError);
    return ok;
}

std::optional<Json> KoBMDbPorch::execute_query(std::string_view sql, Error* error) {
    std::optional<Json> rows;
    if (!m_databasePool) return rows;
    m_databasePool->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            auto resultSet = db->executeQuery(sql);
            if (resultSet) rows = queryByDbResultSet(*resultSet);
            if (db->lastErrorCode() != 0) {
                const auto failure = db->lastError();
                logFailure(sql, failure);
                if (error) *error = failure;
            }
        },
        error);
    return rows;
}

void KoBMDbPorch::getDatabase(const ZTKoDatabasePool::Block& block, Error* error) {
    if (m_databasePool) m_databasePool->getDatabase(block, error);
}

std::optional<std::string> KoBMDbPorch::genInsertSQL(const Json& dictionary, std::string_view tableName,
                                                     Error* error) {
    if (!builderNamesValid(dictionary, tableName, "genInsertSQL", error)) return std::nullopt;
    std::string names;
    std::string values;
    for (const auto& [key, value] : dictionary.items()) {
        if (!names.empty()) {
            names += ", ";
            values += ", ";
        }
        names += key;
        values += ":" + key;
    }
    return "insert or replace into " + std::string(tableName) + " (" + names + ") values (" + values + ")";
}

std::optional<std::string> KoBMDbPorch::genUpdateSQL(const Json& dictionary, std::string_view tableName,
                                                     Error* error) {
    if (!builderNamesValid(dictionary, tableName, "genUpdateSQL", error)) return std::nullopt;
    std::string sets;
    for (const auto& [key, value] : dictionary.items()) {
        if (!sets.empty()) sets += ", ";
        sets += key + " = :" + key;
    }
    return "update " + std::string(tableName) + " set " + sets + " ";
}

std::string KoBMDbPorch::quoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::string KoBMDbPorch::withTableName(std::string_view format, const std::string& tableName) {
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, 2, "%@") == 0) {
            text += tableName;
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

bool KoBMDbPorch::isIdentifier(std::string_view name) {
    return BaseDataProvider::isValidColumnName(name);
}

Json KoBMDbPorch::queryByDbResultSet(KoSqlResultSet& resultSet) {
    Json rows = Json::array();
    while (resultSet.next()) {
        if (resultSet.columnCount() == 0) continue;
        rows.push_back(resultSet.rowDictionary());
    }
    resultSet.close();
    return rows;
}

Json KoBMDbPorch::objectFromJsonString(std::string_view text, Error* error) {
    if (text.empty()) return nullptr;
    auto parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded()) {
        if (error) *error = Error(kErrorDomain, kBadJson, "the text is no JSON");
        return nullptr;
    }
    return parsed;
}

std::string KoBMDbPorch::jsonStringFromObject(const Json& object, Error* error) {
    if (object.is_null()) return {};
    try {
        return object.dump(kKoBMDbPorchJsonIndent);
    } catch (const Json::exception& e) {
        if (error) *error = Error(kErrorDomain, kBadJson, e.what());
        return {};
    }
}

}  // namespace ko
