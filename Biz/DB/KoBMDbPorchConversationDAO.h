// ko::KoBMDbPorchConversationDAO: the porch's store of the recent-conversation
// list (table "KOConversation", one row per chat type and character id, under
// an autoincrement CONVERSATION_ID), and its record ko::KoBMDAOConversation.
//
// Every whole-row write makes sure the table exists first (also inside a
// batch's transaction). A record of chat type 0 is refused (domain
// "Conversation_KOBMChatType_Unknow", code -1); in a batch it is skipped, not
// a failure. A record without an id is inserted under a new one, which is
// written back into it; insert-or-replace on both keys means the chat's
// earlier row is gone afterwards. Dates are seconds since 1970 in a REAL
// value (NULL for none); unsigned 64-bit fields keep their bit pattern.
//
// "KOConversation" is resolved through the porch's table map before every
// statement; code 11 maps it to a fresh empty table. Every value is bound;
// partial updates take only keys that are columns of the table.
//
// Errors: every `error` is optional; it receives the pool's borrow error and
// then the statement's error. Batches attempt every row and answer false when
// any failed, with the first failure's error.
//
// Thread affinity: any thread; each call borrows one connection for its length.
#pragma once

#include "Biz/DB/KoBMDbPorch.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ko {

struct KoBMDAOConversation {
    using Date = std::chrono::system_clock::time_point;

    std::int64_t conversationId = 0;  // 0: never stored
    std::int32_t chatType = 0;        // never 0 in a stored row
    std::int64_t charId = 0;
    std::int64_t unread_count = 0;
    std::uint64_t orderValue = 0;
    std::uint64_t s_msgid2 = 0;
    std::int64_t messageId = 0;
    std::int64_t read_s_basemsgId = 0;
    std::int64_t read_s_msgid2 = 0;
    std::int64_t readmessageId = 0;
    bool deleteFlag = false;  // removed from the list
    std::optional<Date> sendTime;
    std::optional<Date> activeTime;
    nlohmann::ordered_json data;  // null: no map (stored as empty text)
};

class KoBMDbPorchConversationDAO {
public:
    using Json = KoBMDbPorch::Json;
    using DatabasePtr = KoBMDbPorch::DatabasePtr;
    using Conversations = std::vector<KoBMDAOConversation>;

    static constexpr const char* kTableName = "KOConversation";
    static constexpr const char* kChatTypeErrorDomain = "Conversation_KOBMChatType_Unknow";
    static constexpr int kChatTypeErrorCode = -1;

    explicit KoBMDbPorchConversationDAO(KoBMDbPorch& porch) : m_porch(porch) {}

    bool createConversationTableWithConnection(const DatabasePtr& db);

    // ---- writes
    bool updateConversation(KoBMDAOConversation& conversation, Error* error = nullptr);
    // The row write on the caller's connection: no error when written, else the
    // chat-type error or the connection's error.
    Error updateConversation(KoBMDAOConversation& conversation, const DatabasePtr& db);
    // Every record in one transaction; false for an empty list (nothing
    // borrowed), without a connection, or when a row (not a skipped chat type
    // 0) failed.
    bool updateConversations(Conversations& conversations, Error* error = nullptr);
    bool updateConversationById(std::int64_t conversationId, const Json& change, Error* error = nullptr);
    // Marks the row removed with no unread messages; the row stays.
    bool deleteFlagConversationById(std::int64_t conversationId, Error* error = nullptr);
    bool clearFlagAllConversation(Error* error = nullptr);

    // ---- reads (not removed first, then newest last message first)
    std::optional<KoBMDAOConversation> getConversationByCharId(std::int64_t charId, std::int32_t type,
                                                               Error* error = nullptr);
    Conversations getAllConversationsWithError(Error* error = nullptr);
    // At most `count` rows unless `isAll` (a count of 0 gives none).
    Conversations getConversationswithcount(std::int32_t count, bool isAll, Error* error = nullptr);
    static KoBMDAOConversation conversationFromDatabaseResult(const KoSqlResultSet& row);

    bool processCorruptConversationTable(const std::string& tableName, const DatabasePtr& db,
                                         const Error& error);

private:
    // A write borrow running one statement on the physical table; failures go
    // to *error and the repair. `statement` gets the physical name.
    bool writeStatement(const std::function<bool(KoSqlDatabase&, const std::string&)>& statement,
                        Error* error, Error* failure);
    Conversations readConversations(const std::string& whereAndOrder,
                                    const std::vector<KoSqlValue>& arguments, const char* logLead,
                                    int logLevel, Error* error);

    KoBMDbPorch& m_porch;
};

}  // namespace ko
