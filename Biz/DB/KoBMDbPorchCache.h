// ko::KoBMDbPorchCache: the media facts the chat view needs again after a
// restart, a category of the porch: per voice clip whether it was played and
// its recognised text (namespace 100), per video why it cannot be downloaded
// (namespace 101). Each fact set is one JSON object stored under the
// namespace and a key in the table logically named "KOCache"; a write changes
// single entries of that object and keeps the others, reading and writing on
// one connection of one write borrow.
//
// Failures are not reported: a failed read looks like a missing row, a failed
// write is lost. A stored value that is not a JSON object reads as missing.
// On SQLite code 11 the table is replaced by an empty one.
//
// Thread affinity: any thread; every call runs synchronously on one
// connection borrowed for it.
#pragma once

#include "Biz/DB/KoBMDbPorch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace ko {

class KoBMDbPorchCache {
public:
    using Json = KoBMDbPorch::Json;
    using DatabasePtr = KoBMDbPorch::DatabasePtr;
    // The completion of getVoiceWordsByfileId: the stored voice object with
    // "code" "200" added, or none, and the error of the lookup or the borrow.
    using VoiceWordsCallback = std::function<void(const std::optional<Json>& answer, const Error& error)>;

    static constexpr const char* kTableName = "KOCache";
    static constexpr std::int64_t kVoiceNameId = 100;
    static constexpr std::int64_t kVideoNameId = 101;

    explicit KoBMDbPorchCache(KoBMDbPorch& porch) : m_porch(porch) {}

    // The table on the caller's connection: known, present or created.
    bool createKOCacheTableWithConnection(const DatabasePtr& db);

    // The stored "isUnread"; true when nothing is stored or nothing can be read.
    bool isVoiceUnread(const std::string& fileId);
    std::optional<Json> getVoiceInfo(const std::string& fileId);
    void setVoiceUnRead(const std::string& fileId, bool isUnread);
    void setVoiceWords(const std::string& words, const std::string& fid, const std::string& fileId);
    // Calls back before it returns: with the voice object and "code" "200"
    // when it holds "words", otherwise with none (and the pool's error when
    // no connection could be had).
    void getVoiceWordsByfileId(const std::string& fileId, const VoiceWordsCallback& callBack);

    // Writes nothing when the stored reason already equals `reason`.
    void setVideoInfo(const std::string& videoKey, std::int64_t reason);
    std::optional<Json> getVideoInfo(const std::string& videoKey);

    // Replaces the table after code 11; false (and nothing done) for any other code.
    bool processCorruptKOCacheTable(const std::string& tableName, const DatabasePtr& db, const Error& error);

private:
    // The stored object of the namespace and key on the caller's connection;
    // none when no row, an empty value, a value that is no JSON object, or a
    // read error (which goes to the repair and to *failure). *rowExists tells
    // whether a row is there at all.
    std::optional<Json> readObject(const DatabasePtr& db, std::int64_t nameId, const std::string& key,
                                   bool* rowExists, Error* failure);
    std::optional<Json> readObject(std::int64_t nameId, const std::string& key);
    // Read-modify-write in one write borrow: `change` edits the object (empty
    // when none is stored) and answers whether anything is to be written.
    void modify(std::int64_t nameId, const std::string& key, const std::function<bool(Json&)>& change);

    KoBMDbPorch& m_porch;
};

}  // namespace ko
