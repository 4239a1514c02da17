// The system-message table: its create statement, the add with one retry
// after a replaced table, the change-map update and the reads.
#include "Biz/DB/KoBMDbPorchSysMessageDAO.h"

#include "Biz/DB/KoBMDbPorchStoreSupport.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/Log/LogHelper.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace ko {
namespace {

constexpr const char* kSysMessageCreate =
    "CREATE TABLE IF NOT EXISTS %@ (MESSAGE_ID integer NOT NULL primary key autoincrement,SYSMSG_TYPE "
    "integer,REQUEST_ID text,MESSAGE_BODY text,MESSAGE_CTIME date,RESULT integer,STATUS integer,APPER_CHAR "
    "integer,ACCER_CHAR integer,S_BASEMSGID integer);";

constexpr std::array<std::string_view, 10> kSysMessageColumns{
    "MESSAGE_ID", "SYSMSG_TYPE", "REQUEST_ID", "MESSAGE_BODY", "MESSAGE_CTIME",
    "RESULT",     "STATUS",      "APPER_CHAR", "ACCER_CHAR",   "S_BASEMSGID"};

std::string sysMessageDescribe(const Error& error) {
    return error ? error.describe() : "";
}

std::string sysMessageTime(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

bool KoBMDbPorchSysMessageDAO::createSysMessageTableWithConnection(const DatabasePtr& db) {
    return dbstore::createTableOnDemand(m_porch, kTableName, kSysMessageCreate, db);
}

bool KoBMDbPorchSysMessageDAO::processCorruptSysMessageTable(const std::string& tableName,
                                                             const DatabasePtr& db, const Error& error) {
    return dbstore::replaceCorruptTable(m_porch, tableName, kTableName, kSysMessageCreate, db, error);
}

bool KoBMDbPorchSysMessageDAO::addSysMessage(KoBMDAOSysMessage& message, Error* error, int retryCount) {
    bool inserted = false;
    bool repaired = false;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            createSysMessageTableWithConnection(db);
            const auto table = m_porch.getTableName(kTableName);
            if (!KoBMDbPorch::isIdentifier(table)) return;
            inserted = db->executeUpdate("insert into " + table +
                                             " (SYSMSG_TYPE,REQUEST_ID,MESSAGE_BODY,MESSAGE_CTIME,RESULT,"
                                             "STATUS,S_BASEMSGID,APPER_CHAR,"
                                             "ACCER_CHAR) values (?,?,?,?,?,?,?,?,?)",
                                         {message.sysMsgType, message.requestId, message.messageBody,
                                          message.messageCTime, static_cast<std::uint32_t>(message.result),
                                          message.status, message.s_basemsgid, message.apper, message.accer});
            Error failure;
            if (inserted) {
                message.messageId = db->lastInsertRowId();
            } else {
                failure = db->lastError();
                if (error) *error = failure;
                if (failure.code == dbstore::kSqlCorrupt)
                    repaired = processCorruptSysMessageTable(table, db, failure);
            }
            KO_LOG(LogHelper::kInfo,
                   "addSysMessage_db:sysMsgType=" + std::to_string(message.sysMsgType) +
                       ",requestId=" + message.requestId + ",messageCTime＝" +
                       sysMessageTime(message.messageCTime) + ",result＝" + std::to_string(message.result) +
                       ",status=" + std::to_string(message.status) + ",s_basemsgid=" +
                       std::to_string(message.s_basemsgid) + ",apper=" + std::to_string(message.apper) +
                       ",accer=" + std::to_string(message.accer) + ",error=" + sysMessageDescribe(failure));
        },
        error, true, true);
    if (retryCount <= 0 && repaired) return addSysMessage(message, error, retryCount + 1);
    return inserted;
}

bool KoBMDbPorchSysMessageDAO::updateSysMessageById(std::int64_t messageId, const Json& change,
                                                    Error* error) {
    bool ok = false;
    Error failure;
    if (dbstore::checkChangeColumns(change, kSysMessageColumns, kTableName, &failure)) {
        m_porch.databasePool()->getDatabase(
            [&](const DatabasePtr& db, const Error&) {
                if (!db) return;
                const auto table = m_porch.getTableName(kTableName);
                std::string assignments;
                for (const auto& [key, value] : change.items())
                    assignments += (assignments.empty() ? "" : ", ") + key + " = :" + key;
                Json parameters = change;
                parameters["sysMessageRowId"] = messageId;
                ok = KoBMDbPorch::isIdentifier(table) &&
                     db->executeUpdateWithParameterDictionary(
                         "update " + table + " set " + assignments + " where MESSAGE_ID = :sysMessageRowId",
                         parameters);
                if (ok) return;
                failure = db->lastError();
                processCorruptSysMessageTable(table, db, failure);
            },
            error, true, true);
    }
    if (failure && error) *error = failure;
    KO_LOG(LogHelper::kInfo, "updateSysMessageById_db:messageId=" + std::to_string(messageId) +
                                 ",change=" + change.dump() + ",error=" + sysMessageDescribe(failure));
    return ok;
}

bool KoBMDbPorchSysMessageDAO::deleteSysMessageById(std::int64_t messageId, Error* error) {
    bool ok = false;
    Error failure;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            const auto table = m_porch.getTableName(kTableName);
            ok = KoBMDbPorch::isIdentifier(table) &&
                 db->executeUpdate("delete from " + table + " where MESSAGE_ID = ?", {messageId});
            if (ok) return;
            failure = db->lastError();
            processCorruptSysMessageTable(table, db, failure);
        },
        error, true, true);
    if (failure && error) *error = failure;
    KO_LOG(LogHelper::kInfo, "deleteSysMessageById_db:messageId=" + std::to_string(messageId) +
                                 ",error=" + sysMessageDescribe(failure));
    return ok;
}

void KoBMDbPorchSysMessageDAO::read(const char* name, const std::string& where,
                                    const std::vector<KoSqlValue>& arguments,
                                    const std::function<void(const KoSqlResultSet&)>& onRow, Error* error) {
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            const auto table = m_porch.getTableName(kTableName);
            if (!KoBMDbPorch::isIdentifier(table)) return;
            if (dbstore::queryRows(*db, "select * from " + table + " " + where, arguments, onRow)) return;
            const auto failure = db->lastError();
            if (error) *error = failure;
            processCorruptSysMessageTable(table, db, failure);
            KO_LOG(LogHelper::kInfo, std::string(name) + " error=" + failure.describe());
        },
        error);
}

std::optional<KoBMDAOSysMessage> KoBMDbPorchSysMessageDAO::getSysMessageById(std::int64_t messageId,
                                                                             Error* error) {
    std::optional<KoBMDAOSysMessage> found;
    read(
        "getSysMessageById", "where MESSAGE_ID = ? limit 1", {messageId},
        [&](const KoSqlResultSet& row) { found = sysMessageFromDatabaseResult(row); }, error);
    return found;
}

std::optional<KoBMDAOSysMessage> KoBMDbPorchSysMessageDAO::getSysMessageBySbasemsgId(std::uint64_t sbasemsgid,
                                                                                     std::int32_t sysmsgType,
                                                                                     std::int64_t accerChar,
                                                                                     Error* error) {
    std::optional<KoBMDAOSysMessage> found;
    read(
        "getSysMessageBySbasemsgId", "where S_BASEMSGID = ? and SYSMSG_TYPE = ? and ACCER_CHAR = ? limit 1",
        {sbasemsgid, sysmsgType, accerChar},
        [&](const KoSqlResultSet& row) { found = sysMessageFromDatabaseResult(row); }, error);
    return found;
}

std::vector<KoBMDAOSysMessage> KoBMDbPorchSysMessageDAO::getAllSysMessageByStatus(std::int32_t status,
                                                                                  Error* error) {
    std::vector<KoBMDAOSysMessage> messages;
    std::vector<KoSqlValue> arguments;
    std::string where;
    if (status > 0) {
        where = "where STATUS = ? ";
        arguments.emplace_back(status);
    }
    arguments.emplace_back(kListLimit);
    read(
        "getAllSysMessageByStatus", where + "order by S_BASEMSGID asc limit ? offset 0", arguments,
        [&](const KoSqlResultSet& row) { messages.push_back(sysMessageFromDatabaseResult(row)); }, error);
    return messages;
}

KoBMDAOSysMessage KoBMDbPorchSysMessageDAO::sysMessageFromDatabaseResult(const KoSqlResultSet& row) {
    KoBMDAOSysMessage message;
    message.messageId = row.int64For("MESSAGE_ID");
    message.sysMsgType = static_cast<std::int32_t>(row.int64For("SYSMSG_TYPE"));
    message.status = static_cast<std::int32_t>(row.int64For("STATUS"));
    message.result = static_cast<std::int32_t>(row.int64For("RESULT"));
    message.messageBody = row.textFor("MESSAGE_BODY");
    message.requestId = row.textFor("REQUEST_ID");
    message.messageCTime = row.doubleFor("MESSAGE_CTIME");
    message.s_basemsgid = row.uint64For("S_BASEMSGID");
    message.apper = static_cast<std::int64_t>(row.uint64For("APPER_CHAR"));
    message.accer = static_cast<std::int64_t>(row.uint64For("ACCER_CHAR"));
    return message;
}

}  // namespace ko
