// ko::KoBMDbPorchBox: the notify box's table of the user's database (logically
// "KOBoxMessage"), a category of the porch. One row per system message uuid,
// grouped by chat type (the notify box is chat type 9); rows with box status
// 500 are kept but left out of lists and counts. Saving a uuid again replaces
// the whole row and marks it unread.
//
// Every value is a bound parameter. Failed reads answer what they collected,
// failed writes false; on SQLite code 11 the table is replaced by an empty one.
//
// Thread affinity: any thread; every call runs synchronously on one
// connection borrowed for it.
#pragma once

#include "Biz/DB/KoBMDbPorch.h"
#include "Biz/interfaces/IKoBMMessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class KoSqlResultSet;

// One notify-box entry as read back.
struct KoBoxMessage {
    std::string uuid;
    std::int32_t chatType = 0;
    std::int64_t s_basemsgid = 0;
    double sendTime = 0;  // seconds since 1970
    std::int64_t addresseeUid = 0;
    std::string comment;
    std::optional<nlohmann::ordered_json> paramDict;
    std::uint32_t sysType = 0;
    std::int32_t boxStatus = 0;
    std::int32_t readStatus = 0;  // 0 unread, 1 read

    friend bool operator==(const KoBoxMessage&, const KoBoxMessage&) = default;
};

class KoBMDbPorchBox {
public:
    using Json = KoBMDbPorch::Json;
    using DatabasePtr = KoBMDbPorch::DatabasePtr;

    static constexpr const char* kTableName = "KOBoxMessage";
    static constexpr std::int32_t kHiddenStatus = 500;

    explicit KoBMDbPorchBox(KoBMDbPorch& porch) : m_porch(porch) {}

    // The table on the caller's connection: known, present or created.
    bool createKOBoxMessageTableWithConnection(const DatabasePtr& db);
    bool saveBoxMessage(const IKoBMSysMessage& message);
    // An empty record when no row has the uuid; none only without a connection.
    std::optional<KoBoxMessage> queryBoxMessageById(const std::string& uuid);
    std::vector<KoBoxMessage> queryBoxMessageChatType(std::int32_t chatType) {
        return queryBoxMessageChatType(chatType, 0);
    }
    // Newest first; a limit of 0 or below means all.
    std::vector<KoBoxMessage> queryBoxMessageChatType(std::int32_t chatType, std::int32_t limitCount);
    bool updateMessageStatus(const std::string& uuid, std::int32_t status);
    std::int32_t queryBoxMessageUnreadCount(std::int32_t chatType);
    bool setBoxMessageReadByChatType(std::int32_t chatType);
    bool deleteBoxMessageByChatType(std::int32_t chatType);
    // Replaces the table after code 11; false (and nothing done) for any other code.
    bool processCorruptKOBoxMessageTable(const std::string& tableName, const DatabasePtr& db,
                                         const Error& error);

private:
    static KoBoxMessage boxMessageFromRow(const KoSqlResultSet& row);
    // A write statement on a write borrow ("%@" is the table); the
    // statement's error goes to *failure and to the repair.
    bool write(const std::string& format, const std::vector<KoSqlValue>& arguments, std::string* sql,
               Error* failure);
    // A read on a plain borrow; false without a connection.
    bool read(const std::string& format, const std::vector<KoSqlValue>& arguments,
              const std::function<void(const KoSqlResultSet&)>& onRow);

    KoBMDbPorch& m_porch;
};

}  // namespace ko
