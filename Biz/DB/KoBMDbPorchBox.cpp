// The notify-box table: the save from a system message, the reads into
// KoBoxMessage records, status, read marks and deletion per chat type.
#include "Biz/DB/KoBMDbPorchBox.h"

#include "Biz/DB/KoBMDbPorchStoreSupport.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/Log/LogHelper.h"

#include <cstdio>

namespace ko {
namespace {

constexpr const char* kBoxCreate =
    "CREATE TABLE IF NOT EXISTS %@ (UUID_ID varchar(64) NOT NULL primary key,CHAT_TYPE integer,S_BASEMSGID "
    "integer,SEND_TIME date,ADDRESSEE_ID integer,COMMENT text,PARAM text,STATUS integer,SYSTYPE "
    "integer,READ_STATUS "
    "integer);";

constexpr const char* kBoxColumns =
    "UUID_ID,CHAT_TYPE,S_BASEMSGID,SEND_TIME,ADDRESSEE_ID,COMMENT,PARAM,STATUS,SYSTYPE,READ_STATUS";

std::string boxDescribe(const Error& error) {
    return error ? error.describe() : "";
}

std::string boxTime(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

bool KoBMDbPorchBox::createKOBoxMessageTableWithConnection(const DatabasePtr& db) {
    return dbstore::createTableOnDemand(m_porch, kTableName, kBoxCreate, db);
}

bool KoBMDbPorchBox::processCorruptKOBoxMessageTable(const std::string& tableName, const DatabasePtr& db,
                                                     const Error& error) {
    return dbstore::replaceCorruptTable(m_porch, tableName, kTableName, kBoxCreate, db, error);
}

bool KoBMDbPorchBox::write(const std::string& format, const std::vector<KoSqlValue>& arguments,
                           std::string* sql, Error* failure) {
    bool ok = false;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            createKOBoxMessageTableWithConnection(db);
            const auto table = m_porch.getTableName(kTableName);
            if (!KoBMDbPorch::isIdentifier(table)) return;
            const auto statement = KoBMDbPorch::withTableName(format, table);
            if (sql) *sql = statement;
            ok = db->executeUpdate(statement, arguments);
            if (ok) return;
            const auto error = db->lastError();
            if (failure) *failure = error;
            processCorruptKOBoxMessageTable(table, db, error);
        },
        failure, true, true);
    return ok;
}

bool KoBMDbPorchBox::read(const std::string& format, const std::vector<KoSqlValue>& arguments,
                          const std::function<void(const KoSqlResultSet&)>& onRow) {
    bool borrowed = false;
    m_porch.databasePool()->getDatabase([&](const DatabasePtr& db, const Error&) {
        if (!db) return;
        borrowed = true;
        createKOBoxMessageTableWithConnection(db);
        const auto table = m_porch.getTableName(kTableName);
        if (!KoBMDbPorch::isIdentifier(table)) return;
        if (dbstore::queryRows(*db, KoBMDbPorch::withTableName(format, table), arguments, onRow)) return;
        processCorruptKOBoxMessageTable(table, db, db->lastError());
    });
    return borrowed;
}

bool KoBMDbPorchBox::saveBoxMessage(const IKoBMSysMessage& message) {
    Error failure;
    std::string param;
    if (const auto map = message.systemParamDict()) param = KoBMDbPorch::jsonStringFromObject(*map, &failure);
    const auto addresser = message.addresser();
    const std::int64_t addresserId = addresser ? addresser->uid() : 0;
    const auto uuid = message.uuid();
    bool ok = false;
    if (!failure) {
        ok = write(
            std::string("insert or replace into %@ (") + kBoxColumns + ") values (?,?,?,?,?,?,?,?,?,?)",
            {uuid, static_cast<std::uint32_t>(message.chatType()), message.s_basemsgid(), message.sendTime(),
             addresserId, message.systemComment(), param, message.boxStatus(), message.systemType(), 0},
            nullptr, &failure);
    }
    KO_LOG(LogHelper::kInfo,
           "saveBoxMessage_db:uuid=" + uuid + ",s_basemsgid=" + std::to_string(message.s_basemsgid()) +
               ",sendTime=" + boxTime(message.sendTime()) + ",addresser.uid=" + std::to_string(addresserId) +
               ",error=" + boxDescribe(failure));
    return ok;
}

KoBoxMessage KoBMDbPorchBox::boxMessageFromRow(const KoSqlResultSet& row) {
    KoBoxMessage message;
    message.chatType = static_cast<std::int32_t>(row.int64For("CHAT_TYPE"));
    message.s_basemsgid = row.int64For("S_BASEMSGID");
    message.sendTime = row.doubleFor("SEND_TIME");
    message.addresseeUid = row.int64For("ADDRESSEE_ID");
    message.comment = row.textFor("COMMENT");
    const auto param = KoBMDbPorch::objectFromJsonString(row.textFor("PARAM"));
    if (!param.is_null()) message.paramDict = param;
    message.sysType = static_cast<std::uint32_t>(row.int64For("SYSTYPE"));
    message.boxStatus = static_cast<std::int32_t>(row.int64For("STATUS"));
    message.readStatus = static_cast<std::int32_t>(row.int64For("READ_STATUS"));
    return message;
}

std::optional<KoBoxMessage> KoBMDbPorchBox::queryBoxMessageById(const std::string& uuid) {
    KoBoxMessage found;
    const bool borrowed = read("select " + std::string(kBoxColumns) + " from %@ where UUID_ID = ?;", {uuid},
                               [&](const KoSqlResultSet& row) {
                                   found = boxMessageFromRow(row);
                                   found.uuid = uuid;
                               });
    if (!borrowed) return std::nullopt;
    return found;
}

std::vector<KoBoxMessage> KoBMDbPorchBox::queryBoxMessageChatType(std::int32_t chatType,
                                                                  std::int32_t limitCount) {
    std::vector<KoBoxMessage> messages;
    std::vector<KoSqlValue> arguments{chatType, kHiddenStatus};
    std::string sql = "select " + std::string(kBoxColumns) +
                      " from %@ where CHAT_TYPE = ? and STATUS != ? order by SEND_TIME desc";
    if (limitCount > 0) {
        sql += " limit ?";
        arguments.emplace_back(limitCount);
    }
    read(sql, arguments, [&](const KoSqlResultSet& row) {
        auto message = boxMessageFromRow(row);
        message.uuid = row.textFor("UUID_ID");
        messages.push_back(std::move(message));
    });
    return messages;
}

bool KoBMDbPorchBox::updateMessageStatus(const std::string& uuid, std::int32_t status) {
    Error failure;
    const bool ok = write("update %@ set STATUS = ? where UUID_ID = ? ;", {status, uuid}, nullptr, &failure);
    KO_LOG(LogHelper::kInfo, "updateMessageStatus_db:uuid=" + uuid + ", status=" + std::to_string(status) +
                                 ", error=" + boxDescribe(failure));
    return ok;
}

std::int32_t KoBMDbPorchBox::queryBoxMessageUnreadCount(std::int32_t chatType) {
    std::int32_t count = 0;
    read("select count(*) from %@ where READ_STATUS = 0 and CHAT_TYPE = ? and STATUS != 500;", {chatType},
         [&](const KoSqlResultSet& row) { count = static_cast<std::int32_t>(row.int64At(0)); });
    return count;
}

bool KoBMDbPorchBox::setBoxMessageReadByChatType(std::int32_t chatType) {
    Error failure;
    std::string sql;
    const bool ok = write("update %@ set READ_STATUS = 1 where CHAT_TYPE = ?;", {chatType}, &sql, &failure);
    KO_LOG(LogHelper::kInfo, "setBoxMessageReadByChatType_db:sql=" + sql +
                                 ",chatType=" + std::to_string(chatType) + ",error=" + boxDescribe(failure));
    return ok;
}

bool KoBMDbPorchBox::deleteBoxMessageByChatType(std::int32_t chatType) {
    Error failure;
    std::string sql;
    const bool ok = write("delete from %@ where CHAT_TYPE = ?;", {chatType}, &sql, &failure);
    KO_LOG(LogHelper::kInfo, "deleteBoxMessageByChatType_db:sql=" + sql +
                                 ",chatType=" + std::to_string(chatType) + ",error=" + boxDescribe(failure));
    return ok;
}

}  // namespace ko
