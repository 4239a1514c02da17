// ko::KoBMDAOMessage and ko::KoCalendarDataResult: the stored forms of the
// per-chat message tables, one field per column.
//
// KoBMDAOMessage is what the message model writes into a chat's table and
// reads back from it. A few fields have no column: `messageType` is carried
// for the message model, `s_basemsgid_client` (the base id the client gave
// the user's own message before the server's) serves the duplicate check,
// and `unread_count`, `unReadUIDs`, `readList` and `riskMsg` travel with the
// record but are never stored as such (`unread_count` is decoded from the
// reserve text).
//
// The reserve integer holds 2 for a receipt message (readers are counted)
// plus 1 when the message was recalled: stored values are 0 to 3.
//
// Thread affinity: none; plain data.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

struct Error;

struct KoBMDAOMessage {
    std::int64_t messageId = 0;  // MESSAGE_ID, the local row id
    std::int32_t chatType = 0;
    std::int32_t status = 0;
    std::string messageBody;
    double messageCTime = 0;  // send time, seconds since 1970
    std::int64_t subId = 0;   // split-part number, 0 for an unsplit message
    std::int64_t nextSubId = 0;
    std::int64_t from = 0;          // sender's user id, 0 for a system message
    std::int64_t to = 0;            // receiver: a user or a group
    std::uint64_t s_basemsgid = 0;  // send time in ms shifted left by 20; orders the history
    std::uint64_t s_msgid = 0;
    std::uint64_t s_msgid2 = 0;
    std::uint64_t c_basemsgid = 0;
    std::uint64_t c_msgid = 0;
    std::int32_t messageType = 0;          // no column
    std::uint64_t s_basemsgid_client = 0;  // no column; duplicate check only
    std::string msgText;
    std::int32_t deleteFlag = 0;
    std::string senderName;
    std::int32_t contentType = 0;
    std::int64_t reserveInt64 = 0;
    std::string reserveText;               // JSON object text, or empty
    std::int64_t unread_count = -1;        // no column; decoded from the reserve text
    std::vector<std::int64_t> unReadUIDs;  // no column
    std::vector<std::int64_t> readList;    // no column
    bool riskMsg = false;                  // no column

    // The recall flag: bit 1 of the reserve integer.
    bool convertReserveInt64ToMsgCancelFlag() const { return (reserveInt64 & 1) != 0; }
    // The message flag: 2 only for exactly 2 (a recalled receipt message reads 0).
    std::int32_t convertReserveInt64ToMsgFlag() const { return reserveInt64 == 2 ? 2 : 0; }
    // Sets `unread_count` from "receiptDetail"/"unread_cout" of the reserve
    // text (-1 when absent). `signedInUserId` only picks the log line.
    void convertReservedTextToObjectProperty(std::int64_t signedInUserId = 0);
    // JSON text to an object; null for empty text or text that is no JSON.
    static nlohmann::ordered_json objectFromJsonString(std::string_view text, Error* error = nullptr);

    friend bool operator==(const KoBMDAOMessage&, const KoBMDAOMessage&) = default;
};

// The message count of one day of a month (the history calendar).
struct KoCalendarDataResult {
    std::uint8_t day = 0;  // 1 to 31
    std::uint32_t undeleted_count = 0;
    std::uint32_t deleted_count = 0;  // the calendar counts visible rows only: always 0

    friend bool operator==(const KoCalendarDataResult&, const KoCalendarDataResult&) = default;
};

}  // namespace ko
