// The reading side of the message tables: single messages, counts, history
// pages that keep split messages together, the text searches, the shared
// table's lists and the calendar's day counts.
//
// Every value is a bound parameter; the statement text holds only the
// physical table name and fixed conditions. A failing statement on a chat's
// table goes through the corrupt/missing-table handling so that the next
// call finds a usable table; the failing call itself does not retry.
#include "Biz/DB/KoBMDbPorchMessageDAO.h"

#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/Log/LogHelper.h"

#include <ctime>

namespace ko {
namespace {

using Arguments = std::vector<KoSqlValue>;

constexpr const char* kMessageQueryVisible = "STATUS != 4 and DELETEFLAG = 0";
constexpr const char* kMessageQueryNotSystem = " and FROM_CHAR != 0";
constexpr std::int32_t kMessageQueryUnnamedChatType = 1;  // the queries answer nothing for it

// "year-month-day" of a local date.
std::string messageQueryDate(int year, int month, int day) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

}  // namespace

std::string KoBMDbPorchMessageDAO::likePattern(std::string_view text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '/' || c == '%' || c == '_') pattern += '/';
        pattern += c;
    }
    return pattern + "%";
}

// ---- helpers ---------------------------------------------------------------------------

bool KoBMDbPorchMessageDAO::queryChat(std::int32_t chatType, std::int64_t characterId, const char* name,
                                      const std::function<std::string(const std::string&)>& sql,
                                      const Arguments& arguments,
                                      const std::function<void(const KoSqlResultSet&)>& onRow, Error* error) {
    const auto table = checkedTableName(characterId, chatType, error);
    if (!table) return false;
    bool ok = false;
    m_porch->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            auto rows = db->executeQuery(sql(*table), arguments);
            if (rows) {
                while (rows->next()) onRow(*rows);
                rows->close();
            }
            if (db->lastErrorCode() == 0) {
                ok = true;
                return;
            }
            const auto failure = db->lastError();
            if (error) *error = failure;
            KO_LOG(LogHelper::kInfo, std::string(name) + " error=" + failure.describe());
            processCorruptMessageTable(characterId, chatType, db, failure);
        },
        error);
    return ok;
}

KoBMDbPorchMessageDAO::MessageList KoBMDbPorchMessageDAO::readMessages(
    std::int32_t chatType, std::int64_t characterId, const char* name,
    const std::function<std::string(const std::string&)>& sql, const Arguments& arguments, Error* error,
    bool* ok) {
    MessageList messages;
    const bool done = queryChat(
        chatType, characterId, name, sql, arguments,
        [&](const KoSqlResultSet& row) { messages.push_back(messageFromDatabaseResult(row)); }, error);
    if (!done) messages.clear();
    if (ok) *ok = done;
    return messages;
}

// ---- single messages and counts --------------------------------------------------------

std::optional<KoBMDAOMessage> KoBMDbPorchMessageDAO::getMessageById(std::int64_t messageId, std::int64_t toId,
                                                                    std::int32_t chatType, bool containDelete,
                                                                    Error* error) {
    auto found = readMessages(
        chatType, toId, "getMessageById",
        [&](const std::string& t) {
            return "select * from " + t + " where MESSAGE_ID = ?" +
                   (containDelete ? "" : " and DELETEFLAG = 0") + " limit 1";
        },
        {messageId}, error);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<KoBMDAOMessage> KoBMDbPorchMessageDAO::getMessageByChatType(std::int32_t chatType,
                                                                          std::int64_t characterId,
                                                                          std::uint64_t sbaseMsgId,
                                                                          bool containDelete, Error* error) {
    auto found = readMessages(
        chatType, characterId, "getMessageByChatType",
        [&](const std::string& t) {
            return "select * from " + t + " where S_BASEMSGID = ?" +
                   (containDelete ? "" : " and DELETEFLAG = 0") + " limit 1";
        },
        {sbaseMsgId}, error);
    if (found.empty()) return std::nullopt;
    return found.front();
}

KoBMDbPorchMessageDAO::MessageList KoBMDbPorchMessageDAO::getMessagesInSameMsgid(std::int32_t chatType,
                                                                                 std::int64_t characterId,
                                                                                 std::uint64_t sbasemsgid,
                                                                                 std::uint64_t msgid2,
                                                                                 Error* error) {
    std::string where = kMessageQueryVisible;
    Arguments arguments;
    if (sbasemsgid != 0) {
        where += " and S_BASEMSGID = ?";
        arguments.emplace_back(sbasemsgid);
    }
    if (msgid2 != 0) {
        where += " and S_MSGID2 = ?";
        arguments.emplace_back(msgid2);
    }
    return readMessages(
        chatType, characterId, "getMessagesInSameMsgid",
        [&](const std::string& t) {
            return "select * from " + t + " where " + where + " order by S_BASEMSGID desc, SUB_ID desc";
        },
        arguments, error);
}

std::int64_t KoBMDbPorchMessageDAO::getLocalMessageCountByChatType(std::int32_t chatType,
                                                                   std::int64_t characterId, Error* error) {
    if (chatType == kMessageQueryUnnamedChatType) return 0;
    std::int64_t count = 0;
    queryChat(
        chatType, characterId, "getLocalMessageCountByChatType",
        [&](const std::string& t) { return "select count(*) from " + t + " where " + kMessageQueryVisible; },
        {}, [&](const KoSqlResultSet& row) { count = row.int64At(0); }, error);
    return count;
}

std::int64_t KoBMDbPorchMessageDAO::getMessagesCount(std::int32_t chatType, std::int64_t chatId,
                                                     std::uint64_t latestBasemsgId, Error* error) {
    std::int64_t count = 0;
    queryChat(
        chatType, chatId, "getMessagesCount",
        [&](const std::string& t) {
            return "select count(*) from " + t + " where " + kMessageQueryVisible + " and S_BASEMSGID <= ?";
        },
        {latestBasemsgId}, [&](const KoSqlResultSet& row) { count = row.int64At(0); }, error);
    return count;
}

std::optional<KoBMDbPorchMessageDAO::MessageList> KoBMDbPorchMessageDAO::getLocalMessageListByChatTypeFrom(
    std::int32_t chatType, std::int64_t characterId, std::int64_t from, std::int64_t count, bool isASC,
    Error* error) {
    if (chatType == kMessageQueryUnnamedChatType) return std::nullopt;
    return readMessages(
        chatType, characterId, "getLocalMessageListByChatType",
        [&](const std::string& t) {
            return "select * from " + t + " where STATUS != 4 order by S_BASEMSGID " +
                   (isASC ? "asc" : "desc") + " limit ? offset ?";
        },
        {count, from}, error);
}

std::optional<KoBMDAOMessage> KoBMDbPorchMessageDAO::getOneMessageByChatType(std::int32_t chatType,
                                                                             std::int64_t characterId,
                                                                             bool containDelete,
                                                                             bool containSysMsg, bool isAsc,
                                                                             Error* error) {
    std::string where = "1";
    if (!containDelete) where += " and DELETEFLAG = 0";
    if (!containSysMsg) where += " and S_MSGID2 != 0";
    auto found = readMessages(
        chatType, characterId, "getOneMessageByChatType",
        [&](const std::string& t) {
            return "select * from " + t + " where " + where + " order by S_BASEMSGID " +
                   (isAsc ? "asc" : "desc") + " limit 1";
        },
        {}, error);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<KoBMDAOMessage> KoBMDbPorchMessageDAO::getReadAckMessage(std::int64_t characterId,
                                                                       std::int32_t chatType, Error* error) {
    auto found = readMessages(
        chatType, characterId, "getReadAckMessage",
        [](const std::string& t) {
            return "select * from " + t +
                   " where s_msgid2 > 0 or (status = 2 or status = 5 or status = 6) order by s_basemsgid "
                   "desc "
                   "limit 1";
        },
        {}, error);
    if (found.empty()) return std::nullopt;
    return found.front();
}

bool KoBMDbPorchMessageDAO::isMessageDelete(std::uint64_t basemsgid, std::int32_t chatType,
                                            std::int64_t chatId, Error* error) {
    bool deleted = false;
    queryChat(
        chatType, chatId, "isMessageDelete",
        [](const std::string& t) {
            return "select 1 from " + t + " where S_BASEMSGID = ? and DELETEFLAG = 1 limit 1";
        },
        {basemsgid}, [&](const KoSqlResultSet&) { deleted = true; }, error);
    return deleted;
}

bool KoBMDbPorchMessageDAO::isMessageDeleteByServer(std::int32_t chatType, std::int64_t chatId,
                                                    std::uint64_t basemsgid, Error* error) {
    if (isMessageDelete(basemsgid, chatType, chatId, error)) return true;
    return getDeleteContactBasemsgidFromTableMap(chatId, chatType) >= basemsgid;
}

std::vector<std::string> KoBMDbPorchMessageDAO::getAllMessageTable(Error* error) {
    std::vector<std::string> names;
    m_porch->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            auto rows = db->executeQuery(
                "select tbl_name from sqlite_master where tbl_name like 'KOMessage_%' and type = 'table' "
                "order by "
                "tbl_name");
            if (rows) {
                while (rows->next()) names.push_back(rows->textAt(0));
                rows->close();
            }
            if (db->lastErrorCode() != 0 && error) *error = db->lastError();
        },
        error);
    return names;
}

// ---- the shared table ------------------------------------------------------------------

KoBMDbPorchMessageDAO::MessageList KoBMDbPorchMessageDAO::readSharedTable(const std::string& sql,
                                                                          const Arguments& arguments,
                                                                          Error* error) {
    MessageList messages;
    m_porch->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            auto rows = db->executeQuery(sql, arguments);
            if (rows) {
                while (rows->next()) messages.push_back(messageFromDatabaseResult(*rows));
                rows->close();
            }
            if (db->lastErrorCode() != 0 && error) *error = db->lastError();
        },
        error);
    return messages;
}

KoBMDbPorchMessageDAO::MessageList KoBMDbPorchMessageDAO::getSendingMessageListWithError(Error* error) {
    return readSharedTable("select * from KOMessage where STATUS = ? order by S_BASEMSGID", {1}, error);
}

KoBMDbPorchMessageDAO::MessageList KoBMDbPorchMessageDAO::getReceivingMessageListWithError(Error* error) {
    return readSharedTable("select * from KOMessage where STATUS = ? order by S_BASEMSGID", {4}, error);
}

std::optional<KoBMDAOMessage> KoBMDbPorchMessageDAO::getMaxSMsgId2MessageByChatType(std::int32_t chatType,
                                                                                    std::int64_t characterId,
                                                                                    Error* error) {
    std::string where;
    Arguments arguments;
    if (!sharedTableChatFilter(chatType, characterId, where, arguments)) return std::nullopt;
    auto found = readSharedTable("select * from KOMessage where " + where + " order by S_MSGID2 desc limit 1",
                                 arguments, error);
    if (found.empty()) return std::nullopt;
    return found.front();
}

bool KoBMDbPorchMessageDAO::sharedTableChatFilter(std::int32_t chatType, std::int64_t characterId,
                                                  std::string& where, Arguments& arguments) {
    if (chatType == 2 || chatType == 7) {
        where = "(FROM_CHAR = ? or TO_CHAR = ?)";
        arguments = {characterId, characterId};
    } else if (chatType == 3 || chatType == 4) {
        where = "TO_CHAR = ?";
        arguments = {characterId};
    } else {
        return false;
    }
    where += " and CHAT_TYPE = ?";
    arguments.emplace_back(chatType);
    return true;
}

// ---- calendar --------------------------------------------------------------------------

std::optional<std::vector<KoCalendarDataResult>> KoBMDbPorchMessageDAO::getCalendarData(
    std::int32_t chatType, std::int64_t characterId, std::int64_t monthStamp, Error* error) {
    if (chatType == kMessageQueryUnnamedChatType) return std::nullopt;
    const std::time_t stamp = static_cast<std::time_t>(monthStamp);
    std::tm local{};
    localtime_r(&stamp, &local);
    const int year = local.tm_year + 1900;
    const int month = local.tm_mon + 1;
    const auto from = messageQueryDate(year, month, local.tm_mday);
    const auto until = month == 12 ? messageQueryDate(year + 1, 1, 1) : messageQueryDate(year, month + 1, 1);

    std::vector<KoCalendarDataResult> days;
    const bool ok = queryChat(
        chatType, characterId, "getCalendarData",
        [](const std::string& t) {
            return "select SUMMARYDATE, count(*) from " + t + " where " + kMessageQueryVisible +
                   kMessageQueryNotSystem +
                   " and SUMMARYDATE >= ? and SUMMARYDATE < ? group by SUMMARYDATE order by SUMMARYDATE";
        },
        {from, until},
        [&](const KoSqlResultSet& row) {
            const auto date = row.textAt(0);
            if (date.size() < 10) return;
            const int day = std::atoi(date.c_str() + 8);
            if (day < 1 || day > 31) return;
            days.push_back({static_cast<std::uint8_t>(day), static_cast<std::uint32_t>(row.int64At(1)), 0});
        },
        error);
    if (!ok) days.clear();
    return days;
}

}  // namespace ko
