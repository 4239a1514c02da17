// ko::KoBMDbPorchMessageDAO: the message tables of the user's database, the
// porch's message category.
//
// Every chat has its own table, logically "KOMessage_<chat type>_<character
// id>", the character being the receiver unless the receiver is the signed-in
// user (then the sender): both directions of a one-to-one chat share the
// partner's table, a group message lands in the group's table. Tables are
// made on first use with four indexes and two triggers that keep SUMMARYDATE
// (the local date of the base id) for the calendar. The porch's table map
// may redirect a logical name to "<logical>_<ms>" after SQLite reported the
// table corrupt (code 11): the chat then starts from an empty table, the
// damaged one stays in the file unread, and the database as a whole is not
// marked for rebuilding. The map row also carries the chat's deleted-contact
// watermark.
//
// Writing: an add stores a message unless the duplicate check finds a stored
// copy (deleted rows count), in which case the stored copy's flags, ids and
// (for a recall) body are brought up to date and the add answers false with
// no error. An add that met corruption and redirected the chat successfully
// is tried once more. A duplicate check that fails is an error, never a
// silent duplicate.
//
// Reading: history pages keep the parts of a split message together; the
// text searches match the typed text literally ("%", "_" and "/" escaped).
// Rows in state 4 (being received) never appear in a chat view.
//
// Every value reaches SQL as a bound parameter; only table names built from
// the chat type and id (and column names from a fixed list) enter the text.
// Operations answer false, none, empty or 0 on failure, log it, and leave the
// error in the optional out-parameter; nothing throws.
//
// Thread affinity: any thread; every operation runs synchronously on one
// connection borrowed for the call. It keeps no state of its own beyond the
// porch's table map and registration (each guarded by the porch).
#pragma once

#include "Biz/DB/KoBMDAOMessage.h"
#include "Biz/DB/KoBMDbPorch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class Clock;
class ILocalizedStrings;
class IMediaManager;
class IStatisticManager;

class KoBMDbPorchMessageDAO {
public:
    using Json = nlohmann::ordered_json;
    using DatabasePtr = KoBMDbPorch::DatabasePtr;
    using MessageList = std::vector<KoBMDAOMessage>;

    static constexpr const char* kErrorDomain = "KoBMDbPorchMessageDAO";
    enum ErrorCode { kBadChangeKey = 1, kBadTableName = 2, kBadChangeValue = 3, kBadBaseId = 4 };
    // The error of an unknown delete type (code -1).
    static constexpr const char* kParamsErrorDomain = "params error";
    static constexpr const char* kCancelTextKey = "KoBMDbPorch_MessageDAO_CancelText";
    // Forward pages leave out base ids at or above this: (2^32-1 s in ms) << 20.
    static constexpr std::uint64_t kForwardPageLimit = 4503599626321920000ULL;

    // A receipt count that follows a duplicate receipt message: the user's own
    // message (`ownMessage`) or somebody else's, with chat type, character id,
    // base id, s_msgid2, sender and the count.
    using ReceiptFollowUp = std::function<void(
        bool ownMessage, std::int32_t chatType, std::int64_t characterId, std::uint64_t sbasemsgid,
        std::uint64_t msgid2, std::int64_t msgSender, std::int64_t unreadCount)>;

    // What the category needs from the rest of the application. Empty members
    // reach the registry (signed-in user, statistics manager) or take the
    // built-in default (recall text, default clock).
    struct Services {
        std::function<std::int64_t()> currentUserId;
        std::shared_ptr<ILocalizedStrings> strings;
        std::function<std::shared_ptr<IStatisticManager>()> statistics;
        std::shared_ptr<Clock> clock;     // dates redirections
        ReceiptFollowUp receiptFollowUp;  // the read-receipt store; none: logged only
        // Deletes downloaded files; none: the registry's media manager.
        std::function<std::shared_ptr<IMediaManager>()> mediaManager;
    };

    explicit KoBMDbPorchMessageDAO(std::shared_ptr<KoBMDbPorch> porch, Services services = {});

    const std::shared_ptr<KoBMDbPorch>& porch() const { return m_porch; }

    // ---- tables
    static std::string logicalMessageTableName(std::int64_t characterId, std::int32_t chatType);
    std::string getMessageTableName(std::int64_t characterId, std::int32_t chatType) const;
    bool createTable(std::int64_t characterId, std::int32_t chatType, const DatabasePtr& db);
    std::uint64_t getDeleteContactBasemsgidFromTableMap(std::int64_t characterId,
                                                        std::int32_t chatType) const;
    std::string repairCorruptTable(std::int64_t characterId, std::int32_t chatType,
                                   std::uint64_t deleteContactBasemsgid, const DatabasePtr& db);
    // Code 11: redirect the chat and create the new table; code 1 "no such
    // table:": create it again. Answers whether a table was made.
    bool processCorruptMessageTable(std::int64_t characterId, std::int32_t chatType, const DatabasePtr& db,
                                    const Error& error);
    bool processMissingMessageTable(std::int64_t characterId, std::int32_t chatType, const DatabasePtr& db);

    // ---- writing
    // True only when a new row was inserted; `message.messageId` then holds it
    // (or, for a duplicate, the stored copy's id).
    bool addMessage(KoBMDAOMessage& message, Error* error, int retryCount = 0);
    // True when a stored copy exists (its id goes to `message.messageId`);
    // false with *error when the check failed.
    bool isDuplicateMessage(const DatabasePtr& db, KoBMDAOMessage& message, Error* error);
    // Sets the columns named in `change` (plus the reserve-text properties
    // "unableResend" and "cancelTime"); a key that is none of these is refused
    // before any SQL.
    bool updateMessageById(std::int64_t messageId, std::int64_t toId, std::int32_t chatType,
                           const Json& change, Error* error);
    bool update(const DatabasePtr& db, std::int64_t messageId, std::int64_t toId, std::int32_t chatType,
                const Json& change, Error* error);
    Json getReservedTextFromDb(const DatabasePtr& db, std::int64_t messageId, std::int64_t toId,
                               std::int32_t chatType, Error* error);
    KoBMDAOMessage messageFromDatabaseResult(const KoSqlResultSet& row) const;

    void sendStaticsForDbError(const std::string& text);
    std::optional<std::string> getUserConfigsPath() const;

    // ---- single messages and counts
    std::optional<KoBMDAOMessage> getMessageById(std::int64_t messageId, std::int64_t toId,
                                                 std::int32_t chatType, bool containDelete, Error* error);
    std::optional<KoBMDAOMessage> getMessageByChatType(std::int32_t chatType, std::int64_t characterId,
                                                       std::uint64_t sbaseMsgId, bool containDelete,
                                                       Error* error);
    std::optional<KoBMDAOMessage> getMessageByChatType(std::int32_t chatType, std::int64_t characterId,
                                                       std::uint64_t sbaseMsgId, Error* error) {
        return getMessageByChatType(chatType, characterId, sbaseMsgId, false, error);
    }
    MessageList getMessagesInSameMsgid(std::int32_t chatType, std::int64_t characterId,
                                       std::uint64_t sbasemsgid, std::uint64_t msgid2, Error* error);
    std::int64_t getLocalMessageCountByChatType(std::int32_t chatType, std::int64_t characterId,
                                                Error* error);
    std::int64_t getMessagesCount(std::int32_t chatType, std::int64_t chatId, std::uint64_t latestBasemsgId,
                                  Error* error);
    // Rows not being received (deleted ones included), skipping `from`.
    std::optional<MessageList> getLocalMessageListByChatTypeFrom(std::int32_t chatType,
                                                                 std::int64_t characterId, std::int64_t from,
                                                                 std::int64_t count, bool isASC,
                                                                 Error* error);
    std::optional<KoBMDAOMessage> getOneMessageByChatType(std::int32_t chatType, std::int64_t characterId,
                                                          bool containDelete, bool containSysMsg, bool isAsc,
                                                          Error* error);
    std::optional<KoBMDAOMessage> getFirstMessageByChatType(std::int32_t chatType, std::int64_t characterId,
                                                            bool containDelete, bool containSysMsg,
                                                            Error* error) {
        return getOneMessageByChatType(chatType, characterId, containDelete, containSysMsg, true, error);
    }
    std::optional<KoBMDAOMessage> getLastMessageByChatType(std::int32_t chatType, std::int64_t characterId,
                                                           bool containDelete, bool containSysMsg,
                                                           Error* error) {
        return getOneMessageByChatType(chatType, characterId, containDelete, containSysMsg, false, error);
    }
    std::optional<KoBMDAOMessage> getReadAckMessage(std::int64_t characterId, std::int32_t chatType,
                                                    Error* error);
    bool isMessageDelete(std::uint64_t basemsgid, std::int32_t chatType, std::int64_t chatId, Error* error);
    bool isMessageDeleteByServer(std::int32_t chatType, std::int64_t chatId, std::uint64_t basemsgid,
                                 Error* error);
    std::vector<std::string> getAllMessageTable(Error* error);

    // ---- the shared table "KOMessage"
    MessageList getSendingMessageListWithError(Error* error);
    MessageList getReceivingMessageListWithError(Error* error);
    std::optional<KoBMDAOMessage> getMaxSMsgId2MessageByChatType(std::int32_t chatType,
                                                                 std::int64_t characterId, Error* error);

    // ---- history pages, search, calendar
    struct PageQuery {
        std::uint64_t beforeSbaseMsgId = 0;  // the bound; 0: none
        std::int64_t count = 20;
        bool dataDirect = false;  // true: towards newer messages
        bool isClosed = true;     // inclusive bound
        bool isRetSysMsg = true;
        bool isRetSendingMsg = true;
        bool isCancel = false;         // leave out recalled messages
        Json multiDimSearchCondition;  // "senderImid", "isForward", "limitBaseMsgId"; non-objects ignored
    };
    std::optional<MessageList> getLocalMessageListByChatType(std::int32_t chatType, std::int64_t characterId,
                                                             const PageQuery& query, Error* error);
    std::optional<MessageList> getLocalMessageListByChatType(std::int32_t chatType, std::int64_t characterId,
                                                             std::uint64_t beforeSbaseMsgId,
                                                             std::int64_t count, bool dataDirect,
                                                             Error* error);

    struct SearchQuery {
        std::string searchText;
        std::uint64_t startId = 0;  // lower base id; 0: none
        std::uint64_t endid = 0;    // upper base id; 0: none
        std::int64_t count = 0;     // 0: no limit
        bool dataDirect = false;    // true: ascending
        bool isClosed = true;
        bool isRetSysMsg = true;
        bool isFilterCancel = false;
        Json multiDimSearchCondition;
    };
    MessageList searchLocalMessageListByChatType(std::int32_t chatType, std::int64_t characterId,
                                                 const SearchQuery& query, Error* error);
    // Newest first, at most `count`; the text matches literally.
    std::optional<MessageList> getLocalMessageListByChatType(std::int32_t chatType, std::int64_t characterId,
                                                             const std::string& searchText,
                                                             std::int64_t count, Error* error);
    // Day counts of the month of `monthStamp` (seconds since 1970), from the
    // stamp's local date on; none for chat type 1.
    std::optional<std::vector<KoCalendarDataResult>> getCalendarData(std::int32_t chatType,
                                                                     std::int64_t characterId,
                                                                     std::int64_t monthStamp, Error* error);

    // ---- recall, receipts, deletion
    // Recalls every stored part of the message: reserve integer 1, the recall
    // text as body, empty MSGTEXT, and a reserve text of only "cancelMsgBody"
    // and "cancelTime". Parts already recalled are left alone; a part that
    // fails does not stop the others.
    void setMessageCancelByChatType(std::int32_t chatType, std::int64_t characterId, std::uint64_t sbasemsgid,
                                    std::uint64_t msgid2, Error* error);
    void cleanMessageReserveTextByChatType(std::int32_t chatType, std::int64_t characterId,
                                           std::uint64_t sbasemsgid, std::uint64_t msgid2, Error* error);
    // Receipt counts only ever go down. The stored count is read, compared
    // and written inside one immediate transaction on one connection, so two
    // updates of one message cannot both pass the test on the same old count.
    // The receiver side stores -1 as 1 and ignores other negative counts.
    void updateReceiptEventForMsgReceiver(std::int32_t chatType, std::int64_t characterId,
                                          std::uint64_t sbasemsgid, std::uint64_t msgid2,
                                          std::int64_t msgSender, std::int64_t unReadCount, Error* error);
    void updateReceiptUnreadCountForMsgSender(std::int32_t chatType, std::int64_t characterId,
                                              std::uint64_t sbasemsgid, std::uint64_t msgid2,
                                              std::int64_t msgSender, std::int64_t unReadCount, Error* error);
    // {"RESERVEINT64": reserve integer of the newest part (0 when not stored),
    //  "RESERVETEXT": its decoded reserve object, or null when there is none
    //  or it cannot be decoded (the decoding error in *error)}.
    Json getReservedInt64AndTextFromDB(std::int32_t chatType, std::int64_t characterId,
                                       std::uint64_t sbasemsgid, std::uint64_t msgid2, Error* error);
    // Marks the listed base ids (JSON numbers or decimal texts) deleted:
    // type 1 leaves messages being received or sent alone, type 2 only those
    // being received; any other type is refused ("params error", -1).
    bool deleteMessagesByChatType(std::int32_t chatType, std::int64_t characterId, const Json& sbasemsgids,
                                  std::int64_t deleteType, Error* error);
    bool deleteMessageByChatType(std::int32_t chatType, std::int64_t characterId, std::uint64_t sbasemsgid,
                                 Error* error);
    bool updateAllMessageToDeleteFlagWithError(std::int32_t chatType, std::int64_t characterId, Error* error);
    bool deleteMessagesLEQBasemsgid(std::uint64_t basemsgid, std::int32_t chatType, std::int64_t chatId,
                                    Error* error);
    // Sends the chat to a fresh, empty table; base ids up to the watermark
    // count as deleted from then on.
    void deleteContactAllMessages(std::int32_t chatType, std::int64_t chatId,
                                  std::uint64_t deleteContactBasemsgid, Error* error);
    // The shared table "KOMessage".
    bool deleteMessageById(std::int64_t messageId, Error* error);
    bool deleteAllMessageByChatType(std::int32_t chatType, std::int64_t characterId, Error* error);
    bool clearAllMessageWithError(Error* error);
    // Asks the media manager to delete the downloaded files of a received,
    // not recalled message. `msgid2` is not used.
    void removeDownloadedResource(std::int32_t chatType, std::int64_t characterId, std::uint64_t sbasemsgid,
                                  std::uint64_t msgid2);

    // The LIKE pattern of a typed text: "%" + text with "/", "%" and "_"
    // escaped by "/" + "%"; used with ESCAPE '/'.
    static std::string likePattern(std::string_view text);

private:
    enum class DuplicateCheck { kNotDuplicate, kDuplicate, kFailed };
    struct DuplicateOutcome {
        DuplicateCheck result = DuplicateCheck::kNotDuplicate;
        bool repaired = false;  // the failure led to a successful redirection
    };
    DuplicateOutcome checkDuplicate(const DatabasePtr& db, KoBMDAOMessage& message, Error* error);
    std::int64_t currentUserId() const;
    std::int64_t characterIdOf(const KoBMDAOMessage& message) const;
    // The physical name, or none (and *error) when it is no identifier.
    std::optional<std::string> checkedTableName(std::int64_t characterId, std::int32_t chatType,
                                                Error* error) const;
    std::string recallText() const;
    void updateDuplicate(const DatabasePtr& db, const KoBMDAOMessage& message, std::int64_t characterId);
    bool insertRow(const DatabasePtr& db, KoBMDAOMessage& message, const std::string& table,
                   std::int64_t characterId, Error* error, bool& repaired);
    void followReceipt(const KoBMDAOMessage& message, std::int64_t characterId);

    // Runs `sql` on a read connection of the chat's table; rows go to
    // `onRow`. A failure fills *error, is logged as "<name> error=..." and
    // goes through the corrupt-table handling.
    bool queryChat(std::int32_t chatType, std::int64_t characterId, const char* name,
                   const std::function<std::string(const std::string& table)>& sql,
                   const std::vector<KoSqlValue>& arguments,
                   const std::function<void(const KoSqlResultSet&)>& onRow, Error* error);
    MessageList readMessages(std::int32_t chatType, std::int64_t characterId, const char* name,
                             const std::function<std::string(const std::string& table)>& sql,
                             const std::vector<KoSqlValue>& arguments, Error* error, bool* ok = nullptr);
    // The three statements of a page or search that keeps split messages together.
    struct PageStatements;
    MessageList runPage(std::int32_t chatType, std::int64_t characterId, const char* name,
                        const PageStatements& statements, Error* error);
    // Runs one update of the chat's table on a write connection; a failure
    // fills *error and goes through the corrupt/missing-table handling.
    bool updateChat(std::int32_t chatType, std::int64_t characterId,
                    const std::function<std::string(const std::string& table)>& sql,
                    const std::vector<KoSqlValue>& arguments, Error* error);
    bool updateSharedTable(const std::string& sql, const std::vector<KoSqlValue>& arguments, Error* error);
    // The reserve snapshot read on the caller's connection.
    Json reserveSnapshot(const DatabasePtr& db, const std::string& table, std::uint64_t sbasemsgid,
                         std::uint64_t msgid2, Error* error);
    void updateReceipt(bool senderSide, std::int32_t chatType, std::int64_t characterId,
                       std::uint64_t sbasemsgid, std::uint64_t msgid2, std::int64_t msgSender,
                       std::int64_t unReadCount, Error* error);
    // The shared table's condition for a chat: types 2 and 7 by sender or
    // receiver, 3 and 4 by receiver, always with the chat type; false for
    // any other type.
    static bool sharedTableChatFilter(std::int32_t chatType, std::int64_t characterId, std::string& where,
                                      std::vector<KoSqlValue>& arguments);
    MessageList readSharedTable(const std::string& sql, const std::vector<KoSqlValue>& arguments,
                                Error* error);

    const std::shared_ptr<KoBMDbPorch> m_porch;
    Services m_services;
};

}  // namespace ko
