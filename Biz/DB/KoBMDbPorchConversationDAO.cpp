// The conversation store. The row write checks the table on its connection
// before every whole-row write (the batch's transaction included) so a list
// saved after a repair lands in the new table; partial updates are checked
// against the table's columns before any SQL text is made from their keys.
#include "Biz/DB/KoBMDbPorchConversationDAO.h"

#include "Biz/DB/KoBMDbPorchStoreSupport.h"
#include "Biz/Log/LogHelper.h"

namespace ko {
namespace {

using dbstore::Json;
using KoConversationDate = KoBMDAOConversation::Date;

constexpr std::string_view kKoBMDbPorchConversationColumns[] = {"CONVERSATION_ID",
                                                                "CHAR_ID",
                                                                "UNREAD_COUNT",
                                                                "CHAT_TYPE",
                                                                "ORDER_VALUE",
                                                                "MESSAGE_ID",
                                                                "READ_MESSAGE_ID",
                                                                "DEL_FLAG",
                                                                "MESSAGE_SMSGID2",
                                                                "MESSAGE_TIME",
                                                                "ACTIVE_TIME",
                                                                "DATA",
                                                                "READ_MESSAGE_SBASEMSGID",
                                                                "READ_MESSAGE_SMSGID2"};

KoSqlValue koConversationDateValue(const std::optional<KoConversationDate>& date) {
    if (!date) return {};
    return std::chrono::duration<double>(date->time_since_epoch()).count();
}

KoConversationDate koConversationDateFromSeconds(double seconds) {
    return KoConversationDate(
        std::chrono::duration_cast<KoConversationDate::duration>(std::chrono::duration<double>(seconds)));
}

std::string koConversationDateText(const std::optional<KoConversationDate>& date) {
    if (!date) return "(null)";
    return std::to_string(std::chrono::duration<double>(date->time_since_epoch()).count());
}

}  // namespace

bool KoBMDbPorchConversationDAO::createConversationTableWithConnection(const DatabasePtr& db) {
    return dbstore::ensureTable(m_porch, kTableName, db, "会话表已存在 : ", [&](const std::string& name) {
        bool ok = db->executeUpdate(
            "CREATE TABLE IF NOT EXISTS " + name +
            " (CONVERSATION_ID integer NOT NULL primary key autoincrement, CHAR_ID integer, UNREAD_COUNT "
            "integer, CHAT_TYPE integer, ORDER_VALUE integer DEFAULT 0, MESSAGE_ID integer, READ_MESSAGE_ID "
            "integer, DEL_FLAG integer, MESSAGE_SMSGID2 integer, MESSAGE_TIME date, ACTIVE_TIME date, DATA "
            "text, "
            "READ_MESSAGE_SBASEMSGID integer DEFAULT 0, READ_MESSAGE_SMSGID2 integer DEFAULT 0)");
        if (ok)
            ok = db->executeUpdate("CREATE UNIQUE INDEX IF NOT EXISTS '" + name + "_UK' ON " + name +
                                   " ('CHAT_TYPE' ASC, 'CHAR_ID' ASC);");
        KO_LOG(LogHelper::kInfo, "会话表建表 : " + name + ", " + (ok ? "成功" : "失败"));
        return ok;
    });
}

bool KoBMDbPorchConversationDAO::processCorruptConversationTable(const std::string& tableName,
                                                                 const DatabasePtr& db, const Error& error) {
    return dbstore::processCorruptStoreTable(
        m_porch, tableName, kTableName, db, error,
        [&](const DatabasePtr& c) { return createConversationTableWithConnection(c); });
}

// ---- writes ---------------------------------------------------------------------------

Error KoBMDbPorchConversationDAO::updateConversation(KoBMDAOConversation& conversation,
                                                     const DatabasePtr& db) {
    if (conversation.chatType == 0) return Error(kChatTypeErrorDomain, kChatTypeErrorCode);
    if (!db) return Error(KoBMDbPorch::kErrorDomain, 0, "no connection");
    Error jsonError;
    const auto data = KoBMDbPorch::jsonStringFromObject(conversation.data, &jsonError);
    if (jsonError) return jsonError;
    createConversationTableWithConnection(db);

    const auto name = m_porch.getTableName(kTableName);
    std::vector<KoSqlValue> values{conversation.charId,
                                   conversation.unread_count,
                                   static_cast<std::uint32_t>(conversation.chatType),
                                   conversation.orderValue,
                                   conversation.messageId,
                                   conversation.readmessageId,
                                   conversation.deleteFlag,
                                   conversation.s_msgid2,
                                   koConversationDateValue(conversation.sendTime),
                                   data,
                                   koConversationDateValue(conversation.activeTime),
                                   conversation.read_s_basemsgId,
                                   conversation.read_s_msgid2};
    std::string columns =
        "CHAR_ID,UNREAD_COUNT,CHAT_TYPE,ORDER_VALUE,MESSAGE_ID,READ_MESSAGE_ID,DEL_FLAG,MESSAGE_SMSGID2,"
        "MESSAGE_TIME,DATA,ACTIVE_TIME,READ_MESSAGE_SBASEMSGID,READ_MESSAGE_SMSGID2";
    if (conversation.conversationId != 0) {
        columns = "CONVERSATION_ID," + columns;
        values.insert(values.begin(), conversation.conversationId);
    }
    const bool ok = db->executeUpdate("insert or replace into " + name + " (" + columns + ") values (" +
                                          dbstore::placeholders(values.size()) + ")",
                                      values);
    Error failure;
    if (ok) {
        if (conversation.conversationId == 0) conversation.conversationId = db->lastInsertRowId();
    } else {
        failure = db->lastError();
        processCorruptConversationTable(name, db, failure);
    }
    KO_LOG(LogHelper::kDebug,
           "updateConversation_db:conversationId=" + std::to_string(conversation.conversationId) +
               ",charId=" + std::to_string(conversation.charId) +
               ",unread_count=" + std::to_string(conversation.unread_count) +
               ",messageId=" + std::to_string(conversation.messageId) +
               ", readmessageId=" + std::to_string(conversation.readmessageId) +
               ", deleteFlag=" + std::to_string(conversation.deleteFlag ? 1 : 0) +
               ", s_msgid2=" + std::to_string(conversation.s_msgid2) +
               ", sendTime=" + koConversationDateText(conversation.sendTime) +
               ",activeTime=" + koConversationDateText(conversation.activeTime) +
               " error=" + (failure ? failure.describe() : std::string()));
    return failure;
}

bool KoBMDbPorchConversationDAO::updateConversation(KoBMDAOConversation& conversation, Error* error) {
    return dbstore::runWrite(
        m_porch, false,
        [&](const DatabasePtr& db, Error& failure) {
            failure = updateConversation(conversation, db);
            return !failure;
        },
        error);
}

bool KoBMDbPorchConversationDAO::updateConversations(Conversations& conversations, Error* error) {
    if (conversations.empty()) return false;
    return dbstore::runBatch(
        m_porch, conversations.size(),
        [&](const DatabasePtr& db, std::size_t i, Error& failure) {
            if (conversations[i].chatType == 0) return true;  // skipped, as a single write refuses it
            failure = updateConversation(conversations[i], db);
            return !failure;
        },
        error);
}

bool KoBMDbPorchConversationDAO::writeStatement(
    const std::function<bool(KoSqlDatabase&, const std::string&)>& statement, Error* error, Error* failure) {
    const bool ok = dbstore::runWrite(
        m_porch, false,
        [&](const DatabasePtr& db, Error& statementFailure) {
            const auto name = m_porch.getTableName(kTableName);
            if (statement(*db, name)) return true;
            statementFailure = db->lastError();
            processCorruptConversationTable(name, db, statementFailure);
            return false;
        },
        failure);
    if (error) *error = *failure;
    return ok;
}

bool KoBMDbPorchConversationDAO::updateConversationById(std::int64_t conversationId, const Json& change,
                                                        Error* error) {
    Error failure;
    bool ok = false;
    if (dbstore::checkChangeColumns(change, kKoBMDbPorchConversationColumns, kTableName, &failure)) {
        ok = writeStatement(
            [&](KoSqlDatabase& db, const std::string& name) {
                const auto sets = KoBMDbPorch::genUpdateSQL(change, name);
                if (!sets) return false;
                Json parameters = change;
                parameters["where_CONVERSATION_ID"] = conversationId;
                return db.executeUpdateWithParameterDictionary(
                    *sets + "where CONVERSATION_ID = :where_CONVERSATION_ID", parameters);
            },
            error, &failure);
    } else if (error) {
        *error = failure;
    }
    KO_LOG(LogHelper::kInfo, "updateConversationById_db:conversationId=" + std::to_string(conversationId) +
                                 ",change=" + change.dump() +
                                 ",error=" + (failure ? failure.describe() : std::string()));
    return ok;
}

bool KoBMDbPorchConversationDAO::deleteFlagConversationById(std::int64_t conversationId, Error* error) {
    Error failure;
    const bool ok = writeStatement(
        [&](KoSqlDatabase& db, const std::string& name) {
            return db.executeUpdate(
                "update " + name + " set DEL_FLAG = ? , UNREAD_COUNT = ? where CONVERSATION_ID = ?",
                {1, 0, conversationId});
        },
        error, &failure);
    KO_LOG(LogHelper::kInfo,
           "deleteFlagConversationById_db:conversationId=" + std::to_string(conversationId) +
               ",error=" + (failure ? failure.describe() : std::string()));
    return ok;
}

bool KoBMDbPorchConversationDAO::clearFlagAllConversation(Error* error) {
    Error failure;
    std::string sql;
    const bool ok = writeStatement(
        [&](KoSqlDatabase& db, const std::string& name) {
            sql = "update " + name + " set DEL_FLAG = ? , UNREAD_COUNT = ? ;";
            return db.executeUpdate(sql, {1, 0});
        },
        error, &failure);
    KO_LOG(LogHelper::kInfo, "clearFlagAllConversation_db:sql=" + sql +
                                 ",error=" + (failure ? failure.describe() : std::string()));
    return ok;
}

// ---- reads ----------------------------------------------------------------------------

KoBMDbPorchConversationDAO::Conversations KoBMDbPorchConversationDAO::readConversations(
    const std::string& whereAndOrder, const std::vector<KoSqlValue>& arguments, const char* logLead,
    int logLevel, Error* error) {
    Conversations rows;
    m_porch.databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            const auto name = m_porch.getTableName(kTableName);
            if (dbstore::queryRows(
                    *db, "select * from " + name + whereAndOrder, arguments,
                    [&](const KoSqlResultSet& row) { rows.push_back(conversationFromDatabaseResult(row)); }))
                return;
            const auto failure = db->lastError();
            if (error) *error = failure;
            processCorruptConversationTable(name, db, failure);
            KO_LOG(logLevel, std::string(logLead) + failure.describe());
        },
        error);
    return rows;
}

std::optional<KoBMDAOConversation> KoBMDbPorchConversationDAO::getConversationByCharId(std::int64_t charId,
                                                                                       std::int32_t type,
                                                                                       Error* error) {
    auto rows = readConversations(" where CHAT_TYPE = ? and CHAR_ID = ? limit 1",
                                  {static_cast<std::uint32_t>(type), charId},
                                  "getConversationByCharId error=", LogHelper::kInfo, error);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

KoBMDbPorchConversationDAO::Conversations KoBMDbPorchConversationDAO::getAllConversationsWithError(
    Error* error) {
    return readConversations(" order by DEL_FLAG asc, MESSAGE_TIME desc", {},
                             "getAllConversationsWithError error=", LogHelper::kInfo, error);
}

KoBMDbPorchConversationDAO::Conversations KoBMDbPorchConversationDAO::getConversationswithcount(
    std::int32_t count, bool isAll, Error* error) {
    std::string tail = " order by DEL_FLAG asc, MESSAGE_TIME desc";
    if (!isAll) tail += " limit " + std::to_string(count);
    return readConversations(tail, {}, "getConversationswithcount error=", LogHelper::kWarning, error);
}

KoBMDAOConversation KoBMDbPorchConversationDAO::conversationFromDatabaseResult(const KoSqlResultSet& row) {
    KoBMDAOConversation conversation;
    conversation.conversationId = row.int64For("CONVERSATION_ID");
    conversation.chatType = static_cast<std::int32_t>(row.int64For("CHAT_TYPE"));
    conversation.charId = static_cast<std::int64_t>(row.uint64For("CHAR_ID"));
    conversation.orderValue = row.uint64For("ORDER_VALUE");
    conversation.s_msgid2 = row.uint64For("MESSAGE_SMSGID2");
    conversation.read_s_msgid2 = static_cast<std::int64_t>(row.uint64For("READ_MESSAGE_SMSGID2"));
    conversation.read_s_basemsgId = static_cast<std::int64_t>(row.uint64For("READ_MESSAGE_SBASEMSGID"));
    conversation.unread_count = row.int64For("UNREAD_COUNT");
    conversation.messageId = row.int64For("MESSAGE_ID");
    conversation.readmessageId = row.int64For("READ_MESSAGE_ID");
    conversation.deleteFlag = row.boolFor("DEL_FLAG");
    if (!row.isNull("MESSAGE_TIME"))
        conversation.sendTime = koConversationDateFromSeconds(row.doubleFor("MESSAGE_TIME"));
    conversation.activeTime = row.isNull("ACTIVE_TIME")
                                  ? KoConversationDate{}
                                  : koConversationDateFromSeconds(row.doubleFor("ACTIVE_TIME"));
    auto data = KoBMDbPorch::objectFromJsonString(row.textFor("DATA"));
    conversation.data = data.is_object() ? std::move(data) : Json::object();
    return conversation;
}

}  // namespace ko
