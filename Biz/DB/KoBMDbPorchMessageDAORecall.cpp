// State changes of stored messages: recall, read-receipt counts, deletion
// marks, discarding a chat, and removals from the shared table.
//
// Receipt counts only go down. The check and the write of one update share
// one connection inside BEGIN IMMEDIATE, so concurrent updates of the same
// message are serialised by the database and a count can never go back up
// because two updates compared against the same old value.
//
// Recall and the receipt updates keep the other bit of the reserve integer
// (1 recalled, 2 receipt message): a recalled receipt message stays recalled.
#include "Biz/DB/KoBMDbPorchMessageDAO.h"

#include "Biz/DB/KoSqlDatabase.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacade.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/interfaces/IMediaManager.h"
#include "platform/Error.h"

#include <algorithm>
#include <charconv>

namespace ko {
namespace {

using Json = KoBMDbPorchMessageDAO::Json;
using Arguments = std::vector<KoSqlValue>;

constexpr const char* kRecallSharedTable = "KOMessage";
constexpr const char* kRecallReceiptDetail = "receiptDetail";
constexpr const char* kRecallUnreadCount = "unread_cout";
constexpr const char* kRecallCancelTime = "cancelTime";

std::string recallDescribe(const Error& error) {
    return error ? error.describe() : "(null)";
}

// A listed base id: a JSON integer, or a decimal text as stored lists carry them.
std::optional<std::uint64_t> recallBaseId(const Json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) return static_cast<std::uint64_t>(value.get<std::int64_t>());
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        std::uint64_t id = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
        if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return id;
    }
    return std::nullopt;
}

}  // namespace

// ---- helpers ---------------------------------------------------------------------------

bool KoBMDbPorchMessageDAO::updateChat(std::int32_t chatType, std::int64_t characterId,
                                       const std::function<std::string(const std::string&)>& sql,
                                       const Arguments& arguments, Error* error) {
    const auto table = checkedTableName(characterId, chatType, error);
    if (!table) return false;
    bool ok = false;
    m_porch->databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            ok = db->executeUpdate(sql(*table), arguments);
            if (ok) return;
            const auto failure = db->lastError();
            if (error) *error = failure;
            processCorruptMessageTable(characterId, chatType, db, failure);
        },
        error, true, true);
    return ok;
}

bool KoBMDbPorchMessageDAO::updateSharedTable(const std::string& sql, const Arguments& arguments,
                                              Error* error) {
    bool ok = false;
    m_porch->databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            ok = db->executeUpdate(sql, arguments);
            if (!ok && error) *error = db->lastError();
        },
        error, false, true);
    return ok;
}

Json KoBMDbPorchMessageDAO::reserveSnapshot(const DatabasePtr& db, const std::string& table,
                                            std::uint64_t sbasemsgid, std::uint64_t msgid2, Error* error) {
    Json snapshot = {{"RESERVEINT64", 0}, {"RESERVETEXT", nullptr}};
    std::string where = "STATUS != 4 and DELETEFLAG = 0 and S_BASEMSGID = ?";
    Arguments arguments{sbasemsgid};
    if (msgid2 != 0) {
        where += " and S_MSGID2 = ?";
        arguments.emplace_back(msgid2);
    }
    auto rows = db->executeQuery("select RESERVEINT64, RESERVETEXT from " + table + " where " + where +
                                     " order by S_BASEMSGID desc, SUB_ID desc limit 1",
                                 arguments);
    std::string text;
    if (rows) {
        if (rows->next()) {
            snapshot["RESERVEINT64"] = rows->int64At(0);
            text = rows->textAt(1);
        }
        rows->close();
    }
    if (db->lastErrorCode() != 0) {
        if (error) *error = db->lastError();
        return snapshot;
    }
    Error jsonError;
    auto object = KoBMDbPorch::objectFromJsonString(text, &jsonError);
    if (jsonError) {
        if (error) *error = jsonError;
        KO_LOG(LogHelper::kInfo,
               "getReservedInt64AndTextFromDB-objectFromJsonString error=" + jsonError.describe());
    }
    // Only an object is a reserve object; anything else reads as none.
    if (object.is_object()) snapshot["RESERVETEXT"] = std::move(object);
    return snapshot;
}

// ---- recall ----------------------------------------------------------------------------

void KoBMDbPorchMessageDAO::setMessageCancelByChatType(std::int32_t chatType, std::int64_t characterId,
                                                       std::uint64_t sbasemsgid, std::uint64_t msgid2,
                                                       Error* error) {
    const auto table = checkedTableName(characterId, chatType, error);
    if (!table) return;
    auto parts = getMessagesInSameMsgid(chatType, characterId, sbasemsgid, msgid2, error);
    if (parts.empty()) return;
    std::reverse(parts.begin(), parts.end());  // lowest SUB_ID first
    const auto text = recallText();
    m_porch->databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            Json cancelTime = 0;
            for (const auto& part : parts) {
                if (part.convertReserveInt64ToMsgCancelFlag()) continue;
                const auto reserve = KoBMDbPorch::objectFromJsonString(part.reserveText);
                if (cancelTime == 0 && reserve.is_object() && reserve.contains(kRecallCancelTime)) {
                    const auto& time = reserve[kRecallCancelTime];
                    if (time.is_number() && time != 0) cancelTime = time;
                }
                const Json cancelled = {{"cancelMsgBody", part.messageBody}, {kRecallCancelTime, cancelTime}};
                const bool ok = db->executeUpdate(
                    "update " + *table +
                        " set RESERVEINT64 = 1,MESSAGE_BODY = ?, MSGTEXT = '', RESERVETEXT = ?  where "
                        "S_BASEMSGID = ? and S_MSGID2 = ? and SUB_ID = ?;",
                    {text, KoBMDbPorch::jsonStringFromObject(cancelled), sbasemsgid, msgid2, part.subId});
                if (ok) continue;
                const auto failure = db->lastError();
                if (error) *error = failure;
                processCorruptMessageTable(characterId, chatType, db, failure);
                KO_LOG(LogHelper::kInfo, "setMessageCancelByChatType error=" + failure.describe());
            }
        },
        error, true, true);
}

void KoBMDbPorchMessageDAO::cleanMessageReserveTextByChatType(std::int32_t chatType, std::int64_t characterId,
                                                              std::uint64_t sbasemsgid, std::uint64_t msgid2,
                                                              Error* error) {
    updateChat(
        chatType, characterId,
        [](const std::string& t) {
            return "update " + t + " set RESERVETEXT = ''  where S_BASEMSGID = ? and S_MSGID2 = ?";
        },
        {sbasemsgid, msgid2}, error);
}

// ---- receipts --------------------------------------------------------------------------

Json KoBMDbPorchMessageDAO::getReservedInt64AndTextFromDB(std::int32_t chatType, std::int64_t characterId,
                                                          std::uint64_t sbasemsgid, std::uint64_t msgid2,
                                                          Error* error) {
    Json snapshot = {{"RESERVEINT64", 0}, {"RESERVETEXT", nullptr}};
    const auto table = checkedTableName(characterId, chatType, error);
    if (!table) return snapshot;
    m_porch->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            snapshot = reserveSnapshot(db, *table, sbasemsgid, msgid2, error);
            if (db->lastErrorCode() != 0)
                processCorruptMessageTable(characterId, chatType, db, db->lastError());
        },
        error);
    return snapshot;
}

void KoBMDbPorchMessageDAO::updateReceiptEventForMsgReceiver(std::int32_t chatType, std::int64_t characterId,
                                                             std::uint64_t sbasemsgid, std::uint64_t msgid2,
                                                             std::int64_t msgSender, std::int64_t unReadCount,
                                                             Error* error) {
    if (unReadCount < 0) {
        KO_LOG(LogHelper::kInfo, "非有效的回执消息未读计数:chatType=" + std::to_string(chatType) +
                                     ", characterId=" + std::to_string(characterId) + ",sbasemsgid=" +
                                     std::to_string(sbasemsgid) + ",s_msgid2=" + std::to_string(msgid2) +
                                     ", unReadCnt=" + std::to_string(unReadCount));
        if (unReadCount != -1) return;
        KO_LOG(LogHelper::kInfo, "对于接收方而言，server返回未读计数为-1，校准为1，即收到的回执消息为读");
        unReadCount = 1;
    }
    updateReceipt(false, chatType, characterId, sbasemsgid, msgid2, msgSender, unReadCount, error);
}

void KoBMDbPorchMessageDAO::updateReceiptUnreadCountForMsgSender(std::int32_t chatType,
                                                                 std::int64_t characterId,
                                                                 std::uint64_t sbasemsgid,
                                                                 std::uint64_t msgid2, std::int64_t msgSender,
                                                                 std::int64_t unReadCount, Error* error) {
    if (unReadCount < 0) {
        KO_LOG(LogHelper::kInfo, "非有效的回执消息未读计数，不存储数据库");
        return;
    }
    updateReceipt(true, chatType, characterId, sbasemsgid, msgid2, msgSender, unReadCount, error);
}

void KoBMDbPorchMessageDAO::updateReceipt(bool senderSide, std::int32_t chatType, std::int64_t characterId,
                                          std::uint64_t sbasemsgid, std::uint64_t msgid2,
                                          std::int64_t msgSender, std::int64_t unReadCount, Error* error) {
    const auto table = checkedTableName(characterId, chatType, error);
    if (!table) return;
    const char* logName = senderSide ? "updateReceiptEventForMsgSender" : "updateReceiptEventForMsgReceiver";
    m_porch->databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (!db) return;
            const auto fail = [&] {
                const auto failure = db->lastError();
                if (db->isInTransaction()) db->rollback();
                if (error) *error = failure;
                processCorruptMessageTable(characterId, chatType, db, failure);
                KO_LOG(LogHelper::kInfo, std::string(logName) + " error=" + failure.describe());
            };
            if (!db->beginImmediateTransaction()) return fail();
            Error readError;
            auto snapshot = reserveSnapshot(db, *table, sbasemsgid, msgid2, &readError);
            if (db->lastErrorCode() != 0) return fail();
            auto reserve = snapshot["RESERVETEXT"];
            if (!reserve.is_object()) reserve = Json::object();
            const auto detail = reserve.find(kRecallReceiptDetail);
            if (detail != reserve.end() && detail->is_object() && detail->contains(kRecallUnreadCount) &&
                (*detail)[kRecallUnreadCount].is_number() &&
                unReadCount >= (*detail)[kRecallUnreadCount].get<double>()) {
                db->commit();
                return;
            }
            reserve[kRecallReceiptDetail] = {{"msg_sender", msgSender}, {kRecallUnreadCount, unReadCount}};
            const auto flags = snapshot["RESERVEINT64"].get<std::int64_t>() | 2;
            const bool ok =
                db->executeUpdate("update " + *table +
                                      " set RESERVEINT64 = ?,RESERVETEXT = ? where S_BASEMSGID = "
                                      "? and S_MSGID2 = ?",
                                  {flags, KoBMDbPorch::jsonStringFromObject(reserve), sbasemsgid, msgid2});
            if (!ok || !db->commit()) return fail();
        },
        error, true, true);
}

// ---- deletion marks --------------------------------------------------------------------

bool KoBMDbPorchMessageDAO::deleteMessagesByChatType(std::int32_t chatType, std::int64_t characterId,
                                                     const Json& sbasemsgids, std::int64_t deleteType,
                                                     Error* error) {
    if (!sbasemsgids.is_array() || sbasemsgids.empty()) return false;
    const auto log = [&](const Error& failure) {
        KO_LOG(LogHelper::kInfo, "deleteMessagesByChatType_db:characterId=" + std::to_string(characterId) +
                                     ",chatType=" + std::to_string(chatType) +
                                     ",error=" + recallDescribe(failure));
    };
    if (deleteType != 1 && deleteType != 2) {
        KO_LOG(LogHelper::kError, "sql error: delete type error, currentType: " + std::to_string(deleteType));
        if (error) *error = Error(kParamsErrorDomain, -1, "delete type error: " + std::to_string(deleteType));
        return false;
    }
    Arguments arguments;
    std::string placeholders;
    for (const auto& element : sbasemsgids) {
        const auto id = recallBaseId(element);
        if (!id) {
            const Error refused(kErrorDomain, kBadBaseId, "no base message id: " + element.dump());
            if (error) *error = refused;
            log(refused);
            return false;
        }
        placeholders += placeholders.empty() ? "?" : ",?";
        arguments.emplace_back(*id);
    }
    Error failure;
    const bool ok = updateChat(
        chatType, characterId,
        [&](const std::string& t) {
            return "update " + t + " set DELETEFLAG = 1 where S_BASEMSGID in (" + placeholders +
                   ") and STATUS != 4" + (deleteType == 1 ? " and STATUS != 1" : "");
        },
        arguments, &failure);
    if (error && failure) *error = failure;
    log(failure);
    return ok;
}

bool KoBMDbPorchMessageDAO::deleteMessageByChatType(std::int32_t chatType, std::int64_t characterId,
                                                    std::uint64_t sbasemsgid, Error* error) {
    Error failure;
    const bool ok = updateChat(
        chatType, characterId,
        [](const std::string& t) {
            return "update " + t + " set DELETEFLAG = 1 where S_BASEMSGID = ? and STATUS != 4";
        },
        {sbasemsgid}, &failure);
    if (error && failure) *error = failure;
    KO_LOG(LogHelper::kInfo, "deleteMessageByChatType_db:characterId=" + std::to_string(characterId) +
                                 ",chatType=" + std::to_string(chatType) +
                                 ",error=" + recallDescribe(failure));
    return ok;
}

bool KoBMDbPorchMessageDAO::updateAllMessageToDeleteFlagWithError(std::int32_t chatType,
                                                                  std::int64_t characterId, Error* error) {
    Error failure;
    const bool ok = updateChat(
        chatType, characterId,
        [](const std::string& t) { return "update " + t + " set DELETEFLAG = 1 where STATUS != 4"; }, {},
        &failure);
    if (error && failure) *error = failure;
    KO_LOG(LogHelper::kInfo,
           "updateAllMessageToDeleteFlagWithError_db:characterId=" + std::to_string(characterId) +
               ",chatType=" + std::to_string(chatType) + ",error=" + recallDescribe(failure));
    return ok;
}

bool KoBMDbPorchMessageDAO::deleteMessagesLEQBasemsgid(std::uint64_t basemsgid, std::int32_t chatType,
                                                       std::int64_t chatId, Error* error) {
    return updateChat(
        chatType, chatId,
        [](const std::string& t) {
            return "update " + t + " set DELETEFLAG = 1 where STATUS != 4 and S_BASEMSGID <= ?";
        },
        {basemsgid}, error);
}

void KoBMDbPorchMessageDAO::deleteContactAllMessages(std::int32_t chatType, std::int64_t chatId,
                                                     std::uint64_t deleteContactBasemsgid, Error* error) {
    if (!checkedTableName(chatId, chatType, error)) return;
    m_porch->databasePool()->getDatabase(
        [&](const DatabasePtr& db, const Error&) {
            if (db) repairCorruptTable(chatId, chatType, deleteContactBasemsgid, db);
        },
        error, true, true);
}

// ---- the shared table ------------------------------------------------------------------

bool KoBMDbPorchMessageDAO::deleteMessageById(std::int64_t messageId, Error* error) {
    Error failure;
    const bool ok = updateSharedTable(
        "delete from " + KoBMDbPorch::quoteIdentifier(m_porch->getTableName(kRecallSharedTable)) +
            " where MESSAGE_ID = ?",
        {messageId}, &failure);
    if (error && failure) *error = failure;
    KO_LOG(LogHelper::kInfo, "deleteMessageById_db:messageId=" + std::to_string(messageId) +
                                 ",error=" + recallDescribe(failure));
    return ok;
}

bool KoBMDbPorchMessageDAO::deleteAllMessageByChatType(std::int32_t chatType, std::int64_t characterId,
                                                       Error* error) {
    std::string where;
    Arguments arguments;
    if (!sharedTableChatFilter(chatType, characterId, where, arguments)) return false;
    Error failure;
    const bool ok = updateSharedTable(
        "delete from " + KoBMDbPorch::quoteIdentifier(m_porch->getTableName(kRecallSharedTable)) + " where " +
            where,
        arguments, &failure);
    if (error && failure) *error = failure;
    KO_LOG(LogHelper::kInfo, "deleteAllMessageByChatType_db:characterId=" + std::to_string(characterId) +
                                 ",chatType=" + std::to_string(chatType) +
                                 ",error=" + recallDescribe(failure));
    return ok;
}

bool KoBMDbPorchMessageDAO::clearAllMessageWithError(Error* error) {
    Error failure;
    const bool ok = updateSharedTable(
        "delete from " + KoBMDbPorch::quoteIdentifier(m_porch->getTableName(kRecallSharedTable)) + " ;", {},
        &failure);
    if (error && failure) *error = failure;
    KO_LOG(LogHelper::kInfo, "clearAllMessageWithError_db:error=" + recallDescribe(failure));
    return ok;
}

// ---- downloaded files ------------------------------------------------------------------

void KoBMDbPorchMessageDAO::removeDownloadedResource(std::int32_t chatType, std::int64_t characterId,
                                                     std::uint64_t sbasemsgid, std::uint64_t /*msgid2*/) {
    const auto message = getMessageByChatType(chatType, characterId, sbasemsgid, nullptr);
    if (!message) return;
    if (message->reserveInt64 == 1 || message->messageBody == recallText() ||
        message->from == currentUserId())
        return;
    std::shared_ptr<IMediaManager> media;
    if (m_services.mediaManager) {
        media = m_services.mediaManager();
    } else if (const auto imp = BizFacade::sharedInstance().bizFacadeImp()) {
        media = std::dynamic_pointer_cast<IMediaManager>(imp->managerForClass("MediaManager"));
    }
    if (media) media->deleteLocalResource(*message);
}

}  // namespace ko
