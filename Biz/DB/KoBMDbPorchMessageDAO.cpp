// The writing side of the message tables: table creation and repair, the add
// with its duplicate check, field updates that merge reserve-text properties,
// and the row-to-record conversion the queries share.
//
// Corruption: every connection of an add or an update is borrowed in
// corrupt-rename mode, so a damaged chat table is redirected here instead of
// marking the whole file for rebuilding. An add that redirected successfully
// (at insert or at the duplicate check) is tried once more; the receipt
// follow-up of a duplicate runs after the add's connection has gone back.
#include "Biz/DB/KoBMDbPorchMessageDAO.h"

#include "Biz/DB/DbErrorStatistic.h"
#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/Facade/BaseManager.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacade.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/ILocalizedStrings.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/ThreadStack.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace ko {
namespace {

using Json = KoBMDbPorchMessageDAO::Json;

constexpr int kMessageDAOCorrupt = 11;
constexpr int kMessageDAOSqlError = 1;

// Columns a field update may set (MESSAGE_ID, MID, LAST_MID and SUMMARYDATE
// are the database's own).
constexpr std::array<const char*, 19> kMessageDAOUpdatableColumns{
    "SUB_ID",     "NEXT_SUB_ID", "CHAT_TYPE",   "FROM_CHAR",    "TO_CHAR",       "S_BASEMSGID", "S_MSGID",
    "S_MSGID2",   "C_BASEMSGID", "C_MSGID",     "MESSAGE_BODY", "MESSAGE_CTIME", "STATUS",      "MSGTEXT",
    "DELETEFLAG", "SENDERNAME",  "CONTENTTYPE", "RESERVEINT64", "RESERVETEXT"};

constexpr const char* kMessageDAOUnableResend = "unableResend";
constexpr const char* kMessageDAOCancelTime = "cancelTime";

// "%@" of a statement format stands for the physical table name.
constexpr std::array<const char*, 7> kMessageDAOCreateStatements{
    "CREATE TABLE IF NOT EXISTS %@(MESSAGE_ID integer NOT NULL primary key autoincrement, SUB_ID integer, "
    "NEXT_SUB_ID integer, CHAT_TYPE integer, FROM_CHAR integer, TO_CHAR integer, S_BASEMSGID integer, "
    "S_MSGID "
    "integer, S_MSGID2 integer, C_BASEMSGID integer, C_MSGID integer, MID integer NOT NULL default 0, "
    "LAST_MID "
    "integer NOT NULL default 0, MESSAGE_BODY text, MESSAGE_CTIME date, STATUS integer, MSGTEXT text, "
    "DELETEFLAG "
    "integer, SENDERNAME text, CONTENTTYPE integer, RESERVEINT64 integer, RESERVETEXT text, SUMMARYDATE "
    "date)",
    "CREATE INDEX IF NOT EXISTS index_sbasemsgid_%@ on %@(S_BASEMSGID,DELETEFLAG)",
    "CREATE INDEX IF NOT EXISTS index_status_%@ on %@(STATUS)",
    "CREATE INDEX IF NOT EXISTS index_msgid2_%@ on %@(S_MSGID2)",
    "CREATE INDEX IF NOT EXISTS index_summarydate_%@ on %@(SUMMARYDATE)",
    "CREATE TRIGGER IF NOT EXISTS %@_trigger_i AFTER INSERT ON %@ FOR EACH ROW BEGIN UPDATE OR IGNORE %@ SET "
    "SUMMARYDATE = date((NEW.S_BASEMSGID>>20)/1000, 'unixepoch', 'localtime') WHERE "
    "MESSAGE_ID=NEW.MESSAGE_ID;END",
    "CREATE TRIGGER IF NOT EXISTS %@_trigger_u AFTER UPDATE OF S_BASEMSGID ON %@ FOR EACH ROW BEGIN UPDATE "
    "OR "
    "IGNORE %@ SET SUMMARYDATE = date((NEW.S_BASEMSGID>>20)/1000, 'unixepoch', 'localtime') WHERE "
    "MESSAGE_ID=NEW.MESSAGE_ID;END",
};

bool messageDAOIsUpdatableColumn(const std::string& key) {
    for (const char* column : kMessageDAOUpdatableColumns)
        if (key == column) return true;
    return false;
}

std::string messageDAOFormatTime(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

}  // namespace

// ---- the stored record ------------------------------------------------------------------

void KoBMDAOMessage::convertReservedTextToObjectProperty(std::int64_t signedInUserId) {
    unread_count = -1;
    if (reserveText.empty()) return;
    const auto object = objectFromJsonString(reserveText);
    if (!object.is_object() || !object.contains("receiptDetail")) return;
    const auto& detail = object["receiptDetail"];
    if (detail.is_object() && detail.contains("unread_cout") && detail["unread_cout"].is_number())
        unread_count = detail["unread_cout"].get<std::int64_t>();
    const std::string ids =
        "s_basemsgId=" + std::to_string(s_basemsgid) + "，uread_count=" + std::to_string(unread_count);
    if (from != 0 && from == signedInUserId)
        KO_LOG(LogHelper::kInfo, "我自己的发的回执消息，剩余未读计数:" + ids);
    else
        KO_LOG(LogHelper::kInfo, "别人的发的回执消息，我是否已读标识:" + ids);
}

Json KoBMDAOMessage::objectFromJsonString(std::string_view text, Error* error) {
    return KoBMDbPorch::objectFromJsonString(text, error);
}

// ---- set-up and names -------------------------------------------------------------------

KoBMDbPorchMessageDAO::KoBMDbPorchMessageDAO(std::shared_ptr<KoBMDbPorch> porch, Services services)
    : m_porch(std::move(porch)), m_services(std::move(services)) {
    if (!m_services.clock) m_services.clock = Clock::defaultClock();
}

std::int64_t KoBMDbPorchMessageDAO::currentUserId() const {
    if (m_services.currentUserId) return m_services.currentUserId();
    const auto imp = BizFacade::sharedInstance().bizFacadeImp();
    const auto server = imp ? imp->koServerManager() : nullptr;
    const auto user = server ? server->loginUser() : nullptr;
    return user ? user->uid() : 0;
}

std::string KoBMDbPorchMessageDAO::logicalMessageTableName(std::int64_t characterId, std::int32_t chatType) {
    return "KOMessage_" + std::to_string(chatType) + "_" + std::to_string(characterId);
}

std::string KoBMDbPorchMessageDAO::getMessageTableName(std::int64_t characterId,
                                                       std::int32_t chatType) const {
    return m_porch->getTableName(logicalMessageTableName(characterId, chatType));
}

std::optional<std::string> KoBMDbPorchMessageDAO::checkedTableName(std::int64_t characterId,
                                                                   std::int32_t chatType,
                                                                   Error* error) const {
    auto name = getMessageTableName(characterId, chatType);
    if (KoBMDbPorch::isIdentifier(name)) return name;
    // A negative chat type or id makes no table name; nothing is read or written.
    KO_LOG(LogHelper::kError, "refused message table name \"" + name + "\"");
    if (error) *error = Error(kErrorDomain, kBadTableName, "no message table for \"" + name + "\"");
    return std::nullopt;
}

std::int64_t KoBMDbPorchMessageDAO::characterIdOf(const KoBMDAOMessage& message) const {
    return message.to == currentUserId() ? message.from : message.to;
}

std::uint64_t KoBMDbPorchMessageDAO::getDeleteContactBasemsgidFromTableMap(std::int64_t characterId,
                                                                           std::int32_t chatType) const {
    const auto map = m_porch->corruptTableMap();
    const auto found = map.find(logicalMessageTableName(characterId, chatType));
    return found == map.end() ? 0 : found->second.deleteContact_Basemsgid;
}

bool KoBMDbPorchMessageDAO::createTable(std::int64_t characterId, std::int32_t chatType,
                                        const DatabasePtr& db) {
    if (!db) return false;
    const auto name = checkedTableName(characterId, chatType, nullptr);
    if (!name) return false;
    if (m_porch->isTableRegistered(*name)) return true;
    if (m_porch->tableExists(*name, db)) {
        KO_LOG(LogHelper::kInfo, "消息表已存在 : " + *name);
        m_porch->registerTable(*name);
        return true;
    }
    // A table counts as made only when every statement and the commit ran:
    // a commit after failed statements would register a table that is not
    // there (or lacks its triggers).
    bool ok = db->beginDeferredTransaction();
    if (ok) {
        for (const char* statement : kMessageDAOCreateStatements)
            ok = db->executeUpdate(KoBMDbPorch::withTableName(statement, *name)) && ok;
        if (ok) ok = db->commit();
        if (!ok) db->rollback();
    }
    KO_LOG(LogHelper::kInfo, "消息表建表 : " + *name + ", " + (ok ? "成功" : "失败"));
    if (ok) m_porch->registerTable(*name);
    return ok;
}

std::string KoBMDbPorchMessageDAO::repairCorruptTable(std::int64_t characterId, std::int32_t chatType,
                                                      std::uint64_t deleteContactBasemsgid,
                                                      const DatabasePtr& db) {
    const auto logical = logicalMessageTableName(characterId, chatType);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_services.clock->wallNow().time_since_epoch());
    auto name = logical + "_" + std::to_string(static_cast<std::uint64_t>(ms.count()));
    m_porch->updateTableMap(logical, name, deleteContactBasemsgid, db);
    m_porch->unregisterTable(logical);
    return name;
}

bool KoBMDbPorchMessageDAO::processCorruptMessageTable(std::int64_t characterId, std::int32_t chatType,
                                                       const DatabasePtr& db, const Error& error) {
    const auto oldName = getMessageTableName(characterId, chatType);
    if (error.code == kMessageDAOCorrupt) {
        KO_LOG(LogHelper::kInfo, "数据库消息表 " + oldName + " 损坏， 重新映射建表");
        repairCorruptTable(characterId, chatType,
                           getDeleteContactBasemsgidFromTableMap(characterId, chatType), db);
        const bool created = createTable(characterId, chatType, db);
        if (!created) KO_LOG(LogHelper::kWarning, "数据库消息表 " + oldName + " 重新映射建表失败");
        return created;
    }
    if (error.code == kMessageDAOSqlError && error.message.rfind("no such table:", 0) == 0)
        return processMissingMessageTable(characterId, chatType, db);
    return false;
}

bool KoBMDbPorchMessageDAO::processMissingMessageTable(std::int64_t characterId, std::int32_t chatType,
                                                       const DatabasePtr& db) {
    const auto name = getMessageTableName(characterId, chatType);
    m_porch->unregisterTable(name);
    const bool created = createTable(characterId, chatType, db);
    if (!created) KO_LOG(LogHelper::kWarning, "数据库消息表 " + name + " 重新建表失败");
    return created;
}

// ---- the add ---------------------------------------------------------------------------

bool KoBMDbPorchMessageDAO::addMessage(KoBMDAOMessage& message, Error* error, int retryCount) {
    const auto characterId = characterIdOf(message);
    const auto table = checkedTableName(characterId, message.chatType, error);
    if (!table) return false;
    if (message.from <= 0 && message.s_msgid2 != 0)
        KO_LOG(LogHelper::kError,
               "!!!系统消息s_msgid2 error：sbasemsgid=" + std::to_string(message.s_basemsgid) +
                   " smsgid2=" + std::to_string(message.s_msgid2));

    bool inserted = false;
    bool duplicate = false;
    bool repaired = false;
    bool hadConnection = false;
    m_porch->databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            hadConnection = true;
            createTable(characterId, message.chatType, db);
            if (message.chatType == 0) return;
            const auto check = checkDuplicate(db, message, error);
            if (check.result == DuplicateCheck::kFailed) {
                repaired = check.repaired;
                return;
            }
            if (check.result == DuplicateCheck::kDuplicate) {
                duplicate = true;
                updateDuplicate(db, message, characterId);
                return;
            }
            inserted = insertRow(db, message, getMessageTableName(characterId, message.chatType), characterId,
                                 error, repaired);
        },
        error, true, true);
    if (!hadConnection) {
        KO_LOG(LogHelper::kInfo, "打开database  失败 , when op table: " + *table);
        return false;
    }
    if (repaired && retryCount <= 0) {
        if (error) *error = {};
        return addMessage(message, error, retryCount + 1);
    }
    if (duplicate && (message.reserveInt64 & 2) != 0) followReceipt(message, characterId);
    return inserted;
}

void KoBMDbPorchMessageDAO::updateDuplicate(const DatabasePtr& db, const KoBMDAOMessage& message,
                                            std::int64_t characterId) {
    KO_LOG(LogHelper::kInfo, "重复消息:s_basemsgid=" + std::to_string(message.s_basemsgid) +
                                 "，reserveInt64=" + std::to_string(message.reserveInt64) +
                                 ", c_basemsgid=" + std::to_string(message.c_basemsgid) +
                                 ", c_msgid=" + std::to_string(message.c_msgid) +
                                 ", c_time=" + messageDAOFormatTime(message.messageCTime) +
                                 ", messageId=" + std::to_string(message.messageId));
    Json change = {{"S_MSGID2", message.s_msgid2},
                   {"S_BASEMSGID", message.s_basemsgid},
                   {"RESERVEINT64", message.reserveInt64}};
    if (message.convertReserveInt64ToMsgCancelFlag()) {
        KO_LOG(LogHelper::kInfo, "更新撤回的消息:" + std::to_string(message.s_basemsgid));
        change["STATUS"] = message.status;
        change["MESSAGE_BODY"] = message.riskMsg ? message.messageBody : recallText();
    } else if (message.status != 1 && message.status != 4) {
        change["STATUS"] = message.status;
    }
    update(db, message.messageId, characterId, message.chatType, change, nullptr);
}

bool KoBMDbPorchMessageDAO::insertRow(const DatabasePtr& db, KoBMDAOMessage& message,
                                      const std::string& table, std::int64_t characterId, Error* error,
                                      bool& repaired) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = db->executeUpdate(
        "insert into " + table +
            " (SUB_ID, NEXT_SUB_ID, CHAT_TYPE, FROM_CHAR, TO_CHAR, S_BASEMSGID, S_MSGID, S_MSGID2, "
            "C_BASEMSGID, "
            "C_MSGID, MESSAGE_BODY, MESSAGE_CTIME, STATUS, MSGTEXT, DELETEFLAG, SENDERNAME, CONTENTTYPE, "
            "RESERVEINT64, RESERVETEXT) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {message.subId, message.nextSubId, message.chatType, message.from, message.to, message.s_basemsgid,
         message.s_msgid, message.s_msgid2, message.c_basemsgid, message.c_msgid, message.messageBody,
         message.messageCTime, message.status, message.msgText, message.deleteFlag, message.senderName,
         message.contentType, message.reserveInt64, message.reserveText});
    Error failure;
    if (ok) {
        message.messageId = db->lastInsertRowId();
    } else {
        failure = db->lastError();
        if (error) *error = failure;
        if (failure.code == kMessageDAOCorrupt) {
            repaired = processCorruptMessageTable(characterId, message.chatType, db, failure);
            if (!repaired) sendStaticsForDbError("insertDB " + table + "损坏，重新映射失败");
        }
    }
    const double cost = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    char costText[32];
    std::snprintf(costText, sizeof costText, "%0.5fs", cost);
    KO_LOG(LogHelper::kInfo,
           "addMessage_db:subId=" + std::to_string(message.subId) +
               ",nextSubId=" + std::to_string(message.nextSubId) +
               ",charType=" + std::to_string(message.chatType) + ",from=" + std::to_string(message.from) +
               ",to=" + std::to_string(message.to) + ",s_basemsgid=" + std::to_string(message.s_basemsgid) +
               ",s_msgid=" + std::to_string(message.s_msgid) + ",s_msgid2=" +
               std::to_string(message.s_msgid2) + ",c_basemsgid=" + std::to_string(message.c_basemsgid) +
               ",c_msgid=" + std::to_string(message.c_msgid) + ",messageCTime=" +
               messageDAOFormatTime(message.messageCTime) + ",status=" + std::to_string(message.status) +
               ",error=" + (ok ? "(null)" : failure.describe()) + " cost=" + costText);
    return ok;
}

void KoBMDbPorchMessageDAO::followReceipt(const KoBMDAOMessage& message, std::int64_t characterId) {
    const bool own = message.from != 0 && message.from == currentUserId();
    KO_LOG(LogHelper::kInfo, "更新回执的消息:" + std::to_string(message.s_basemsgid) +
                                 ", chatType:" + std::to_string(message.chatType) +
                                 ", chatId:" + std::to_string(characterId) +
                                 ", msg_sender:" + std::to_string(message.from) +
                                 "， unread_count=" + std::to_string(message.unread_count));
    if (m_services.receiptFollowUp)
        m_services.receiptFollowUp(own, message.chatType, characterId, message.s_basemsgid, message.s_msgid2,
                                   message.from, message.unread_count);
}

std::string KoBMDbPorchMessageDAO::recallText() const {
    if (m_services.strings) {
        auto text = m_services.strings->localizedString(kCancelTextKey);
        if (!text.empty() && text != kCancelTextKey) return text;
    }
    // Built-in texts until the string tables carry the key.
    const char* lang = std::getenv("LANG");
    if (lang && std::string_view(lang).rfind("zh", 0) == 0) return "[此消息已撤回]";
    return "[This message was recalled]";
}

// ---- the duplicate check ---------------------------------------------------------------

bool KoBMDbPorchMessageDAO::isDuplicateMessage(const DatabasePtr& db, KoBMDAOMessage& message, Error* error) {
    return checkDuplicate(db, message, error).result == DuplicateCheck::kDuplicate;
}

KoBMDbPorchMessageDAO::DuplicateOutcome KoBMDbPorchMessageDAO::checkDuplicate(const DatabasePtr& db,
                                                                              KoBMDAOMessage& message,
                                                                              Error* error) {
    DuplicateOutcome outcome;
    const auto characterId = characterIdOf(message);
    const auto table = checkedTableName(characterId, message.chatType, error);
    if (!db || !table) {
        outcome.result = DuplicateCheck::kFailed;
        return outcome;
    }
    std::string sql =
        "select MESSAGE_ID from " + *table + " where CHAT_TYPE = ? and FROM_CHAR = ? and TO_CHAR = ?";
    std::vector<KoSqlValue> arguments{message.chatType, message.from, message.to};
    if (message.from == 0 && message.s_msgid2 == 0) {
        sql += " and S_BASEMSGID = ?";
        arguments.emplace_back(message.s_basemsgid);
    } else if (message.from == currentUserId() && message.s_basemsgid_client != 0 &&
               message.s_basemsgid_client != message.s_basemsgid) {
        sql += " and SUB_ID = ? and C_BASEMSGID = ? and (S_BASEMSGID = ? or S_BASEMSGID = ?)";
        arguments.insert(arguments.end(), {message.subId, message.c_basemsgid, message.s_basemsgid,
                                           message.s_basemsgid_client});
    } else {
        sql += " and SUB_ID = ? and S_BASEMSGID = ?";
        arguments.insert(arguments.end(), {message.subId, message.s_basemsgid});
    }
    sql += " limit 1";
    auto rows = db->executeQuery(sql, arguments);
    std::optional<std::int64_t> found;
    if (rows) {
        if (rows->next()) found = rows->int64At(0);
        rows->close();
    }
    if (!found && db->lastErrorCode() != 0) {
        // A failed check is no duplicate: the caller gets the error (and a
        // retry when the table could be redirected) instead of a lost message.
        const auto failure = db->lastError();
        if (error) *error = failure;
        outcome.repaired = processCorruptMessageTable(characterId, message.chatType, db, failure);
        KO_LOG(LogHelper::kError, "Check isDuplicateMessage Error:" + failure.describe());
        outcome.result = DuplicateCheck::kFailed;
        return outcome;
    }
    if (!found) return outcome;
    message.messageId = *found;
    KO_LOG(LogHelper::kInfo,
           "checkDupSql='" + sql + "',messageCTime=" + messageDAOFormatTime(message.messageCTime));
    outcome.result = DuplicateCheck::kDuplicate;
    return outcome;
}

// ---- field updates ---------------------------------------------------------------------

bool KoBMDbPorchMessageDAO::updateMessageById(std::int64_t messageId, std::int64_t toId,
                                              std::int32_t chatType, const Json& change, Error* error) {
    bool ok = false;
    bool hadConnection = false;
    m_porch->databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            hadConnection = true;
            ok = update(db, messageId, toId, chatType, change, error);
        },
        error, true, true);
    if (!hadConnection)
        KO_LOG(LogHelper::kInfo,
               "打开database  失败 , when op table: " + getMessageTableName(toId, chatType));
    return ok;
}

bool KoBMDbPorchMessageDAO::update(const DatabasePtr& db, std::int64_t messageId, std::int64_t toId,
                                   std::int32_t chatType, const Json& change, Error* error) {
    auto refuse = [&](int code, const std::string& why) {
        KO_LOG(LogHelper::kError, "updateMessageById_db refused: " + why);
        if (error) *error = Error(kErrorDomain, code, why);
        return false;
    };
    if (!change.is_object() || change.empty())
        return refuse(kBadChangeKey, "the change must be a non-empty map");
    Json columns = Json::object();
    Json reserveChange = Json::object();
    for (const auto& [key, value] : change.items()) {
        if (key == kMessageDAOUnableResend) {
            if (value.is_boolean() ? value.get<bool>() : (value.is_number() && value != 0))
                reserveChange[key] = true;
        } else if (key == kMessageDAOCancelTime) {
            reserveChange[key] = value;
        } else if (!messageDAOIsUpdatableColumn(key)) {
            return refuse(kBadChangeKey, "\"" + key + "\" is no column of a message table");
        } else if (value.is_object() || value.is_array()) {
            return refuse(kBadChangeValue, "the value of " + key + " must be a single value");
        } else {
            columns[key] = value;
        }
    }
    if (!db) {
        KO_LOG(LogHelper::kInfo,
               "打开database  失败 , when op table: " + getMessageTableName(toId, chatType));
        return false;
    }
    const auto table = checkedTableName(toId, chatType, error);
    if (!table) return false;
    createTable(toId, chatType, db);
    if (!reserveChange.empty()) {
        auto reserve = getReservedTextFromDb(db, messageId, toId, chatType, nullptr);
        if (!reserve.is_object()) reserve = Json::object();
        for (const auto& [key, value] : reserveChange.items()) reserve[key] = value;
        Error jsonError;
        columns["RESERVETEXT"] = KoBMDbPorch::jsonStringFromObject(reserve, &jsonError);
        if (jsonError) KO_LOG(LogHelper::kInfo, "jsonStringFromObject json转换报错: " + jsonError.describe());
    }
    if (columns.empty()) {
        // Only "unableResend" false: nothing to change, a stored true stays.
        KO_LOG(LogHelper::kInfo,
               "updateMessageById_db:messageId=" + std::to_string(messageId) + ",error=(null)");
        return true;
    }
    const auto sql = KoBMDbPorch::genUpdateSQL(columns, getMessageTableName(toId, chatType), error);
    if (!sql) return false;
    Json parameters = columns;
    parameters["rowMessageId"] = messageId;
    const bool ok =
        db->executeUpdateWithParameterDictionary(*sql + "where MESSAGE_ID = :rowMessageId", parameters);
    Error failure;
    if (!ok) {
        failure = db->lastError();
        if (error) *error = failure;
        if (failure.code == kMessageDAOCorrupt && !processCorruptMessageTable(toId, chatType, db, failure))
            sendStaticsForDbError("updateDB " + *table + "损坏，重新映射失败");
    }
    KO_LOG(LogHelper::kInfo, "updateMessageById_db:messageId=" + std::to_string(messageId) +
                                 ",error=" + (ok ? "(null)" : failure.describe()));
    return ok;
}

Json KoBMDbPorchMessageDAO::getReservedTextFromDb(const DatabasePtr& db, std::int64_t messageId,
                                                  std::int64_t toId, std::int32_t chatType, Error* error) {
    const auto table = checkedTableName(toId, chatType, error);
    if (!db || !table) return nullptr;
    auto rows = db->executeQuery("select RESERVETEXT from " + *table + " where MESSAGE_ID = ?", {messageId});
    std::string text;
    if (rows) {
        if (rows->next()) text = rows->textAt(0);
        rows->close();
    }
    if (db->lastErrorCode() != 0) {
        const auto failure = db->lastError();
        if (error) *error = failure;
        processCorruptMessageTable(toId, chatType, db, failure);
        KO_LOG(LogHelper::kInfo, "getReservedTextFromDb error=" + failure.describe());
        return nullptr;
    }
    Error jsonError;
    auto object = KoBMDbPorch::objectFromJsonString(text, &jsonError);
    if (jsonError)
        KO_LOG(LogHelper::kInfo,
               "getReservedInt64AndTextFromDB-objectFromJsonString error=" + jsonError.describe());
    return object;
}

// ---- rows, reports, paths ---------------------------------------------------------------

KoBMDAOMessage KoBMDbPorchMessageDAO::messageFromDatabaseResult(const KoSqlResultSet& row) const {
    KoBMDAOMessage message;
    message.messageId = row.int64For("MESSAGE_ID");
    message.subId = row.int64For("SUB_ID");
    message.nextSubId = row.int64For("NEXT_SUB_ID");
    message.s_basemsgid = row.uint64For("S_BASEMSGID");
    message.s_msgid = row.uint64For("S_MSGID");
    message.s_msgid2 = row.uint64For("S_MSGID2");
    message.c_basemsgid = row.uint64For("C_BASEMSGID");
    message.c_msgid = row.uint64For("C_MSGID");
    message.reserveInt64 = row.int64For("RESERVEINT64");
    message.from = row.int64For("FROM_CHAR");
    message.to = row.int64For("TO_CHAR");
    message.chatType = static_cast<std::int32_t>(row.int64For("CHAT_TYPE"));
    message.status = static_cast<std::int32_t>(row.int64For("STATUS"));
    message.deleteFlag = static_cast<std::int32_t>(row.int64For("DELETEFLAG"));
    message.contentType = static_cast<std::int32_t>(row.int64For("CONTENTTYPE"));
    message.messageBody = row.textFor("MESSAGE_BODY");
    message.msgText = row.textFor("MSGTEXT");
    message.senderName = row.textFor("SENDERNAME");
    message.reserveText = row.textFor("RESERVETEXT");
    message.messageCTime = row.doubleFor("MESSAGE_CTIME");
    message.convertReservedTextToObjectProperty(currentUserId());
    return message;
}

void KoBMDbPorchMessageDAO::sendStaticsForDbError(const std::string& text) {
    std::shared_ptr<IStatisticManager> statistics;
    if (m_services.statistics) {
        statistics = m_services.statistics();
    } else if (const auto imp = BizFacade::sharedInstance().bizFacadeImp()) {
        statistics = std::dynamic_pointer_cast<IStatisticManager>(imp->managerForClass("StatisticManager"));
    }
    sendDbErrorStatistic(statistics.get(), 2, text, m_porch->databasePool()->DBPath());
}

std::optional<std::string> KoBMDbPorchMessageDAO::getUserConfigsPath() const {
    const auto path = m_porch->databasePool()->DBPath().string();
    const auto cut = path.find("/db/");
    if (cut == std::string::npos) return std::nullopt;
    auto configs = path.substr(0, cut) + "/user_config.plist";
    std::error_code error;
    if (!std::filesystem::exists(configs, error)) return std::nullopt;
    return configs;
}

}  // namespace ko
