// The group-chat store. Its three tables belong to the porch's own repair
// (KoBMDbPorch::processCorruptTable): every failed statement is handed there,
// and only code 11 replaces the table. The group batch write runs in one
// deferred transaction that the pool commits whatever the rows did, so it
// attempts every record and reports the first failure.
#include "Biz/DB/KoBMDbPorchKoChat.h"

#include "Biz/DB/KoBMDbPorchStoreSupport.h"
#include "Biz/Log/LogHelper.h"

namespace ko {
namespace {

using dbstore::Json;

std::string koChatIdText(std::int64_t id) {
    return std::to_string(id);
}

}  // namespace

void KoBMDbPorchKoChat::fail(const DatabasePtr& db, const std::string& physicalName, const char* logicalName,
                             const std::string& logLead, Error* error) {
    const auto failure = db->lastError();
    if (error) *error = failure;
    KO_LOG(LogHelper::kInfo, logLead + failure.describe());
    m_porch.processCorruptTable(physicalName, logicalName, db, failure);
}

bool KoBMDbPorchKoChat::read(const DatabasePtr& db, const char* logicalName, const std::string& sql,
                             const std::vector<KoSqlValue>& arguments,
                             const std::function<void(const KoSqlResultSet&)>& onRow,
                             const std::string& logLead, Error* error) {
    if (dbstore::queryRows(*db, sql, arguments, onRow)) return true;
    fail(db, m_porch.getTableName(logicalName), logicalName, logLead, error);
    return false;
}

bool KoBMDbPorchKoChat::write(const char* logicalName,
                              const std::function<std::string(const std::string&)>& sql,
                              const std::vector<KoSqlValue>& arguments, const std::string& logLead,
                              Error* error) {
    return dbstore::runWrite(
        m_porch, false,
        [&](const DatabasePtr& db, Error& failure) {
            const auto name = m_porch.getTableName(logicalName);
            if (db->executeUpdate(sql(name), arguments)) return true;
            fail(db, name, logicalName, logLead, &failure);
            return false;
        },
        error);
}

KoBMDbPorchKoChat::IdRead KoBMDbPorchKoChat::readByIds(
    const char* logicalName, const Ids& ids, const std::function<void(const KoSqlResultSet&)>& onRow,
    const std::string& logLead, Error* error) {
    if (ids.empty()) return IdRead::kNoIds;
    const auto kept = dbstore::nonZeroIds(ids);
    auto outcome = IdRead::kNoConnection;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            outcome = IdRead::kRan;
            const auto name = m_porch.getTableName(logicalName);
            dbstore::forEachIdSlice(kept, [&](std::vector<KoSqlValue> slice) {
                return read(db, logicalName,
                            "select * from " + name + " where CHAR_ID in (" +
                                dbstore::placeholders(slice.size()) + ")",
                            slice, onRow, logLead, error);
            });
        },
        error);
    return outcome;
}

// ---- member cards ---------------------------------------------------------------------

Json KoBMDbPorchKoChat::getKoChatCard(std::int64_t groupId, std::int32_t /*type*/, Error* error) {
    Json cards = Json::array();
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            read(
                db, kCardTable, "select * from " + m_porch.getTableName(kCardTable) + " where CHAR_ID = ?",
                {groupId}, [&](const KoSqlResultSet& row) { cards.push_back(cardDetailFromDBResult(row)); },
                "getKoChatCard failed:characterId=" + koChatIdText(groupId) + ",error=", error);
        },
        error);
    return cards;
}

std::optional<Json> KoBMDbPorchKoChat::batchGetKoChatCardWithImids(const Ids& ids, Error* error) {
    Json cards = Json::array();
    const auto outcome = readByIds(
        kCardTable, ids, [&](const KoSqlResultSet& row) { cards.push_back(cardDetailFromDBResult(row)); },
        "batchGetKoChatCardWithImids error=", error);
    if (outcome == IdRead::kNoIds) return std::nullopt;
    return cards;
}

bool KoBMDbPorchKoChat::updateKoChatCard(std::int64_t groupId, std::int32_t /*type*/, std::int64_t stampTime,
                                         const Json& cardInfo, Error* error) {
    Error jsonError;
    const auto memberSet = KoBMDbPorch::jsonStringFromObject(cardInfo, &jsonError);
    const std::string logLead = "updateKoChatCard failed:uid=" + koChatIdText(groupId) + ",error=";
    if (jsonError) {
        KO_LOG(LogHelper::kInfo, logLead + jsonError.describe());
        if (error) *error = jsonError;
        return false;
    }
    if (stampTime == -1)
        return write(
            kCardTable,
            [](const std::string& name) {
                return "insert or replace into " + name + " (CHAR_ID,member_set) values (?,?)";
            },
            {groupId, memberSet}, logLead, error);
    return write(
        kCardTable,
        [](const std::string& name) {
            return "insert or replace into " + name + " (CHAR_ID,member_set,TIME_STAMP) values (?,?,?)";
        },
        {groupId, memberSet, stampTime}, logLead, error);
}

bool KoBMDbPorchKoChat::deleteKoChatCard(std::int64_t groupId, std::int32_t /*type*/, Error* error) {
    return write(
        kCardTable, [](const std::string& name) { return "delete from " + name + " where CHAR_ID = ?"; },
        {groupId}, "deleteKoChatCard failed:characterId=" + koChatIdText(groupId) + ",error=", error);
}

Json KoBMDbPorchKoChat::cardDetailFromDBResult(const KoSqlResultSet& row) {
    auto members = KoBMDbPorch::objectFromJsonString(row.textFor("member_set"));
    if (!members.is_array()) members = Json::array();
    return Json{{"CHAR_ID", row.int64For("CHAR_ID")},
                {"CHAR_TYPE", static_cast<std::int32_t>(row.int64For("CHAR_TYPE"))},
                {"member_set", std::move(members)},
                {"TIME_STAMP", row.int64For("TIME_STAMP")}};
}

// ---- member lists ---------------------------------------------------------------------

std::optional<Json> KoBMDbPorchKoChat::getKoChatMembers(std::int64_t groupId, std::int32_t /*type*/,
                                                        Error* error) {
    std::optional<Json> members;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            members = Json::array();
            read(
                db, kMemberTable,
                "select * from " + m_porch.getTableName(kMemberTable) + " where CHAR_ID = ?", {groupId},
                [&](const KoSqlResultSet& row) { members->push_back(row.rowDictionary()); },
                "getKoChatMembers failed:characterId=" + koChatIdText(groupId) + ",error=", error);
        },
        error);
    return members;
}

std::optional<Json> KoBMDbPorchKoChat::batchGetKoChatMembersWithImids(const Ids& ids, Error* error) {
    Json members = Json::array();
    const auto outcome = readByIds(
        kMemberTable, ids, [&](const KoSqlResultSet& row) { members.push_back(row.rowDictionary()); },
        "batchGetKoChatMembersWithImids failed:characterId: error=", error);
    if (outcome != IdRead::kRan) return std::nullopt;
    return members;
}

bool KoBMDbPorchKoChat::updateKoChatMembers(std::int64_t groupId, std::int32_t /*type*/,
                                            std::int64_t stampTime, const Json& memberInfo, Error* error) {
    Error jsonError;
    const auto memberSet =
        KoBMDbPorch::jsonStringFromObject(memberInfo.is_null() ? Json::array() : memberInfo, &jsonError);
    const std::string logLead = "updateKoChatMembers failed:uid=" + koChatIdText(groupId) + ",error=";
    if (jsonError) {
        KO_LOG(LogHelper::kInfo, logLead + jsonError.describe());
        if (error) *error = jsonError;
        return false;
    }
    return write(
        kMemberTable,
        [](const std::string& name) {
            return "insert or replace into " + name + " (CHAR_ID, TIME_STAMP, member_set) values (?, ?, ?)";
        },
        {groupId, stampTime, memberSet}, logLead, error);
}

bool KoBMDbPorchKoChat::deleteKoChatMembers(std::int64_t groupId, std::int32_t /*type*/, Error* error) {
    return write(
        kMemberTable, [](const std::string& name) { return "delete from " + name + " where CHAR_ID = ?"; },
        {groupId}, "deleteKoChatMembers failed:characterId: error=", error);
}

// ---- group records --------------------------------------------------------------------

std::optional<KoBMDAOCharacter> KoBMDbPorchKoChat::getKoChat(std::int64_t groupId, std::int32_t /*type*/,
                                                             Error* error) {
    std::optional<KoBMDAOCharacter> chat;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            read(
                db, kChatTable,
                "select * from " + m_porch.getTableName(kChatTable) + " where CHAR_ID = ? limit 1", {groupId},
                [&](const KoSqlResultSet& row) { chat = characterFromDBResult(row); },
                "getKoChat failed:characterId=" + koChatIdText(groupId) + ", error=", error);
        },
        error);
    return chat;
}

std::optional<KoBMDbPorchKoChat::Characters> KoBMDbPorchKoChat::batchGetKoChatsWithImids(const Ids& ids,
                                                                                         Error* error) {
    Characters chats;
    const auto outcome = readByIds(
        kChatTable, ids, [&](const KoSqlResultSet& row) { chats.push_back(characterFromDBResult(row)); },
        "batchGetKoChatsWithImids error=", error);
    if (outcome != IdRead::kRan) return std::nullopt;
    return chats;
}

KoBMDbPorchKoChat::Characters KoBMDbPorchKoChat::batchGetKoChats(bool orderDESC, std::int64_t countNum,
                                                                 Error* error) {
    Characters chats;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            std::string sql = "select * from " + m_porch.getTableName(kChatTable) + " order by ORDER_VALUE " +
                              (orderDESC ? "DESC" : "ASC");
            if (countNum > 0) sql += " limit " + std::to_string(countNum);
            read(
                db, kChatTable, sql, {},
                [&](const KoSqlResultSet& row) { chats.push_back(characterFromDBResult(row)); },
                "batchGetKoChats error=", error);
        },
        error);
    return chats;
}

bool KoBMDbPorchKoChat::updateKoChats(const Characters& chats, Error* error) {
    return dbstore::runBatch(
        m_porch, chats.size(),
        [&](const DatabasePtr& db, std::size_t i, Error& failure) {
            const auto& chat = chats[i];
            const std::string logLead =
                "updateKoChats(insert or relplace):characterId=" + koChatIdText(chat.characterId) +
                ",timeStamp=" + std::to_string(chat.timeStamp) +
                ",cTimeStamp=" + std::to_string(chat.cTimeStamp) + ",error=";
            const auto data = KoBMDbPorch::jsonStringFromObject(chat.data, &failure);
            if (failure) {
                KO_LOG(LogHelper::kInfo, logLead + failure.describe());
                return false;
            }
            const auto name = m_porch.getTableName(kChatTable);
            if (db->executeUpdate(
                    "insert or replace into " + name + " (CHAR_ID,CHAR_TYPE,data) values (?,?,?)",
                    {chat.characterId, chat.characterType, data}))
                return true;
            fail(db, name, kChatTable, logLead, &failure);
            return false;
        },
        error);
}

bool KoBMDbPorchKoChat::deleteKoChat(std::int64_t groupId, std::int32_t /*type*/, Error* error) {
    return write(
        kChatTable, [](const std::string& name) { return "delete from " + name + " where CHAR_ID = ?"; },
        {groupId}, "deleteCharacter failed:characterId=" + koChatIdText(groupId) + ",error=", error);
}

KoBMDAOCharacter KoBMDbPorchKoChat::characterFromDBResult(const KoSqlResultSet& row) {
    KoBMDAOCharacter chat;
    chat.characterId = row.int64For("CHAR_ID");
    chat.characterType = static_cast<std::int32_t>(row.int64For("CHAR_TYPE"));
    chat.timeStamp = row.int64For("TIME_STAMP");
    chat.orderValue = row.int64For("ORDER_VALUE");
    chat.data = KoBMDbPorch::objectFromJsonString(row.textFor("data"));
    return chat;
}

}  // namespace ko
