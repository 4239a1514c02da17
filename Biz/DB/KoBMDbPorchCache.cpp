// The media info cache: lookups, the read-modify-write of one entry set and
// the speech-recognition answer rebuilt from the stored words.
#include "Biz/DB/KoBMDbPorchCache.h"

#include "Biz/DB/KoBMDbPorchStoreSupport.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/Log/LogHelper.h"

namespace ko {
namespace {

constexpr const char* kCacheCreate =
    "CREATE TABLE IF NOT EXISTS %@ (CacheNameId INTEGER NOT NULL, CacheKey VARCHAR NOT NULL, CacheValue TEXT "
    "NOT "
    "NULL,CacheExt TEXT, PRIMARY KEY ('CacheNameId','CacheKey'));";

}  // namespace

bool KoBMDbPorchCache::createKOCacheTableWithConnection(const DatabasePtr& db) {
    return dbstore::createTableOnDemand(m_porch, kTableName, kCacheCreate, db);
}

bool KoBMDbPorchCache::processCorruptKOCacheTable(const std::string& tableName, const DatabasePtr& db,
                                                  const Error& error) {
    return dbstore::replaceCorruptTable(m_porch, tableName, kTableName, kCacheCreate, db, error);
}

std::optional<KoBMDbPorchCache::Json> KoBMDbPorchCache::readObject(const DatabasePtr& db, std::int64_t nameId,
                                                                   const std::string& key, bool* rowExists,
                                                                   Error* failure) {
    if (rowExists) *rowExists = false;
    createKOCacheTableWithConnection(db);
    const auto table = m_porch.getTableName(kTableName);
    if (!KoBMDbPorch::isIdentifier(table)) return std::nullopt;
    std::string text;
    const bool ok =
        dbstore::queryRows(*db, "select CacheValue from " + table + " where CacheNameId = ? and CacheKey = ?",
                           {nameId, key}, [&](const KoSqlResultSet& row) {
                               if (rowExists) *rowExists = true;
                               text = row.textFor("CacheValue");
                           });
    if (!ok) {
        const auto error = db->lastError();
        if (failure) *failure = error;
        processCorruptKOCacheTable(table, db, error);
        return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    Error bad;
    auto object = KoBMDbPorch::objectFromJsonString(text, &bad);
    if (!object.is_object()) {
        KO_LOG(LogHelper::kWarning,
               "KOCache value of " + std::to_string(nameId) + "/" + key + " is no JSON object");
        return std::nullopt;
    }
    return object;
}

std::optional<KoBMDbPorchCache::Json> KoBMDbPorchCache::readObject(std::int64_t nameId,
                                                                   const std::string& key) {
    std::optional<Json> object;
    m_porch.databasePool()->getDatabase([&](const DatabasePtr& db, const Error&) {
        if (db) object = readObject(db, nameId, key, nullptr, nullptr);
    });
    return object;
}

void KoBMDbPorchCache::modify(std::int64_t nameId, const std::string& key,
                              const std::function<bool(Json&)>& change) {
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            bool rowExists = false;
            auto object = readObject(db, nameId, key, &rowExists, nullptr).value_or(Json::object());
            // Resolved again: a table replaced by the read receives the write.
            const auto table = m_porch.getTableName(kTableName);
            if (!KoBMDbPorch::isIdentifier(table) || !change(object)) return;
            Error encoding;
            const auto text = KoBMDbPorch::jsonStringFromObject(object, &encoding);
            if (encoding) {
                KO_LOG(LogHelper::kWarning,
                       "KOCache value of " + key + " not written: " + encoding.describe());
                return;
            }
            // A row whose value could not be read is overwritten, never doubled.
            const bool written =
                rowExists
                    ? db->executeUpdate(
                          "update " + table + " set CacheValue = ? where CacheNameId = ? and CacheKey = ?",
                          {text, nameId, key})
                    : db->executeUpdate(
                          "insert into " + table + " (CacheNameId,CacheKey,CacheValue) values(?,?,?)",
                          {nameId, key, text});
            if (!written) processCorruptKOCacheTable(table, db, db->lastError());
        },
        nullptr, true, true);
}

bool KoBMDbPorchCache::isVoiceUnread(const std::string& fileId) {
    const auto object = readObject(kVoiceNameId, fileId);
    if (!object || !object->contains("isUnread")) return true;
    const auto& flag = (*object)["isUnread"];
    if (flag.is_boolean()) return flag.get<bool>();
    if (flag.is_number()) return flag.get<double>() != 0;
    return true;
}

std::optional<KoBMDbPorchCache::Json> KoBMDbPorchCache::getVoiceInfo(const std::string& fileId) {
    return readObject(kVoiceNameId, fileId);
}

std::optional<KoBMDbPorchCache::Json> KoBMDbPorchCache::getVideoInfo(const std::string& videoKey) {
    return readObject(kVideoNameId, videoKey);
}

void KoBMDbPorchCache::setVoiceUnRead(const std::string& fileId, bool isUnread) {
    modify(kVoiceNameId, fileId, [&](Json& object) {
        object["isUnread"] = isUnread;
        return true;
    });
}

void KoBMDbPorchCache::setVoiceWords(const std::string& words, const std::string& fid,
                                     const std::string& fileId) {
    modify(kVoiceNameId, fileId, [&](Json& object) {
        object["words"] = words;
        object["fileId"] = fileId;
        object["fid"] = fid;
        return true;
    });
}

void KoBMDbPorchCache::setVideoInfo(const std::string& videoKey, std::int64_t reason) {
    modify(kVideoNameId, videoKey, [&](Json& object) {
        if (!object.empty()) {
            const auto& stored = object.contains("cannotdownreason") ? object["cannotdownreason"] : Json();
            const auto current =
                stored.is_number() ? static_cast<std::int32_t>(stored.get<std::int64_t>()) : 0;
            if (current == reason) return false;
        }
        object["cannotdownreason"] = reason;
        return true;
    });
}

void KoBMDbPorchCache::getVoiceWordsByfileId(const std::string& fileId, const VoiceWordsCallback& callBack) {
    bool called = false;
    Error borrowError;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            Error failure;
            auto object = readObject(db, kVoiceNameId, fileId, nullptr, &failure);
            called = true;
            if (object && object->contains("words")) {
                (*object)["code"] = "200";
                callBack(object, failure);
            } else {
                callBack(std::nullopt, failure);
            }
        },
        &borrowError);
    // Without a connection the caller still gets its answer.
    if (called) return;
    if (!borrowError)
        borrowError = Error(KoBMDbPorch::kErrorDomain, 0, "no database connection for " + fileId);
    callBack(std::nullopt, borrowError);
}

}  // namespace ko
