// The records of the "query" commands that read the server's message history
// and list changes: the batch sync across chats ("batch_get_diff_msgs"), the
// message calendar ("msg_calendar"), one chat's marks ("get_contact_status"),
// the friend-list and latest-contacts changes ("get_list_change", list types
// 1 and 7) and the operation lists ("get_op_list"); also the data-only models
// of the message-manager view.
//
// Every reader takes an answer's parts and touches nothing else; embedded
// messages are whole text packets in Base64, read with the offline filler of
// KOIMSMsgNotifyObject.
//
// Thread affinity: plain values; readers are stateless.
#pragma once

#include "Biz/IMS/KOIMSResponseObject.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class KOIMSMsgNotifyObject;
class KOIMSPacket;
class XmlElement;

// "stop_s_basemsgid" sent for a stop id of 0: 4294967295000 << 20, no upper bound.
inline constexpr std::int64_t kKoIMSNoStopBasemsgid = 4503599626321920000LL;

// --- Batch sync --------------------------------------------------------------------
struct KoIMSBatchGetDiffMsgsRequestObject {
    std::string bind_key;
    std::string bind_device_id;
    std::uint32_t is_forward = 0;
    std::int64_t total_msg_count = 0;
    std::int64_t fromuid = 0;
};

struct KoIMSBatchGetDiffMsgsRequestContactItemObject {
    std::int32_t chatType = 0;
    std::int64_t chat_id = 0;
    std::int64_t start_s_msgid2 = 0;
    std::int64_t stop_s_msgid2 = 0;
    std::int64_t start_s_basemsgid = 0;
    std::int64_t stop_s_basemsgid = 0;
    std::int64_t limit_count = 0;
};

class KoIMSBatchGetDiffMsgsRequestContactItemsResponse : public KOIMSResponseObject {
public:
    std::int32_t chatType = 0;
    std::int64_t chat_id = 0;
    std::int64_t start_s_msgid2 = 0;
    std::int64_t stop_s_msgid2 = 0;
    std::int64_t start_s_basemsgid = 0;
    std::int64_t stop_s_basemsgid = 0;
    std::uint32_t limit_count = 0;
    std::uint32_t result = 0;  // 210: more remain in the range
    std::int64_t next_s_msgid2 = 0;
    std::int64_t next_s_basemsgid = 0;
    std::vector<std::shared_ptr<KOIMSMsgNotifyObject>> MsgsArray;
    // Distinct messages: the parts of one split message count once.
    std::uint32_t real_count = 0;

    void getValueFromXMLElement(const XmlElement& element);
};

class KoIMSBatchGetDiffMsgsResult : public KOIMSResponseObject {
public:
    bool bind = false;
    std::uint32_t code = 0;
    std::uint32_t days = 0;
    std::uint32_t is_forward = 0;
    std::optional<std::vector<std::shared_ptr<KoIMSBatchGetDiffMsgsRequestContactItemsResponse>>>
        contactMsgArray;
};

// --- Calendar ----------------------------------------------------------------------
struct KoIMSGetMsgCalendarRequestObject {
    std::string bind_key;
    std::string bind_device_id;
    std::int32_t chatType = 0;
    std::int64_t chat_id = 0;
    std::int64_t start_time = 0;  // seconds
    std::int64_t end_time = 0;
};

class KoIMSGetMsgCalendarDayItemResult : public KOIMSResponseObject {
public:
    std::uint32_t time = 0;
    std::uint32_t msg_cnt = 0;
    void getValueFromXMLElement(const XmlElement& element);
};

class KoIMSGetMsgCalendarResult : public KOIMSResponseObject {
public:
    bool bind = false;
    std::uint32_t code = 0;
    std::int64_t result = 0;
    std::int32_t chatType = 0;
    std::int64_t chat_id = 0;
    std::int64_t start_time = 0;
    std::int64_t end_time = 0;
    std::optional<std::vector<std::shared_ptr<KoIMSGetMsgCalendarDayItemResult>>> daysArray;
};

// --- Message-manager view models (data only) ------------------------------------------
struct KoIMSGetMsgForMsgMgrRequestObject {
    std::string requestId;
    std::int32_t chatType = 0;
    std::int64_t chat_id = 0;
    std::int64_t sender = 0;
    std::uint32_t direction = 0;  // 0 forward, 1 backward, 2 both sides
    std::uint32_t action = 0;     // 0 last page, 1 previous, 2 next, 3 first, 4 calendar, 5 locate
    std::int64_t basemsgid = 0;
    std::int64_t requestDays = 0;
    std::int32_t count = 0;
};

struct KoIMSGetMsgForMsgMgrResult : KOIMSResponseObject {
    std::string requestId;
    std::int32_t chatType = 0;
    std::int64_t chat_id = 0;
    std::uint32_t direction = 0;
    std::uint32_t action = 0;
    bool hasForwardMsg = false;
    bool hasBackwardMsg = false;
    std::vector<std::shared_ptr<KOIMSMsgNotifyObject>> msgsArray;
};

struct KoIMSGetMsgCalendarForMsgMgrRequestObject {
    std::int32_t chatType = 0;
    std::int64_t chat_id = 0;
    std::int64_t month = 0;
};

struct KoIMSGetMsgCalendarForMsgMgrResult : KOIMSResponseObject {
    std::int32_t chatType = 0;
    std::int64_t chat_id = 0;
    std::int64_t month = 0;
    std::vector<std::int32_t> daysArray;
};

// --- Contact status ------------------------------------------------------------------
struct KoIMSGetContactStatusRequest {
    std::int32_t type = 0;
    std::int64_t chat_id = 0;
    std::int64_t start_msg_id = 0;  // not sent
    std::int64_t end_msg_id = 0;    // not sent
    std::int32_t page_size = 0;     // not sent
    std::string bind_device_id;     // not sent
    std::string bind_key;           // not sent
    bool bind = false;              // not sent
};

class KoIMSQueryGetContactStatusResponse : public KOIMSResponseObject {
public:
    std::int64_t last_recv_time = 0;
    std::int64_t last_read = 0;
    std::int64_t last_recv = 0;
    void getValueFromXMLElement(const XmlElement& element);
};

// --- Friend-list changes -----------------------------------------------------------
struct KoIMSGetFriendsListChangeRequestObject {
    std::optional<std::string> timestamp;  // none sends "0"; empty sends no header
};

struct KoIMSGetFriendListChangeResponse {
    std::optional<std::string> timestamp;  // only for 200
    std::int32_t ackCode = 0;
    bool isListMode = false;  // only for 200
    std::optional<std::vector<std::int64_t>> unknownUids;
    std::optional<std::vector<std::int64_t>> deleteUids;
    std::optional<std::vector<nlohmann::ordered_json>> changeInfos;
};

// --- Latest-contacts changes ---------------------------------------------------------
struct KoIMSGetLatestContactsListChangeRequestObject {
    std::optional<std::string> timestamp;
    std::uint64_t count = 0;
    std::int64_t page_start = 0;
    std::int32_t page_size = 0;
    std::int32_t latest_msg_count = 0;
    std::int32_t sync_index = 0;  // not sent; copied into the result
};

class KoIMSConversationItem {
public:
    // One pair of server ids: {"s_basemsgid": n, "s_msgid2": n}.
    using MsgIdPairs = std::vector<nlohmann::ordered_json>;

    std::int64_t characterId = 0;
    std::int32_t type = 0;
    std::int64_t last_recv_time = -1;
    std::int64_t last_read = -1;
    std::int64_t last_read_s_basemsgid = -1;
    std::int64_t last_recv = -1;
    std::int32_t unread_count = -1;
    std::int32_t manual_unread_count = -1;
    std::int64_t manual_unread_time = 0;
    std::int64_t manual_unread_op_time = 0;
    std::optional<std::string> groupname;
    std::optional<MsgIdPairs> at_msgids;
    std::optional<MsgIdPairs> receipt_msgids;
    std::optional<MsgIdPairs> follow_msgids;
    // The conversation's latest messages as received; the message service
    // turns them into its chat messages. None when the element had no children.
    std::optional<std::vector<std::shared_ptr<KOIMSMsgNotifyObject>>> msgArray;

    void getValueFromXMLElement(const XmlElement& element);
    // "b1,m1,b2,m2" -> pairs; none for empty text or an odd count.
    static std::optional<MsgIdPairs> getMsgIDsFromStringValue(std::string_view text);
};

class KoIMSGetLatestContactsChangeResult : public KOIMSResponseObject {
public:
    std::int32_t sync_index = 0;
    std::int64_t nextPageStart = 0;
    bool isListMode = false;
    bool topChange = false;
    std::string timeStamp;
    std::vector<std::shared_ptr<KoIMSConversationItem>> conversationArray;
    // "<chat id>_<chat type>" -> {"id", "type", "setTime"}.
    std::map<std::string, nlohmann::ordered_json> toplistDic;
};

// --- Operation lists ---------------------------------------------------------------
struct KoIMSGetOpListRequest {
    std::int64_t timestamp = 0;
    std::int32_t listType = 0;  // 1 recalls, 2 receipts, 3 deletions
    std::int32_t pagesize = 0;
    std::int64_t start = 0;
};

struct KoIMSGetOpListInfo {
    std::int64_t op_uid = 0;
    std::int64_t ack_s_basemsgID = 0;
    std::int64_t chatId = 0;
    std::int32_t chatType = 0;
    std::int64_t s_msgid2 = 0;
    std::int64_t s_basemsgid = 0;
    std::int64_t contact_latest_s_basemsgid = 0;
    std::int64_t msg_sender = 0;
    std::int64_t unread_count = 0;
};

class KoIMSGetOpListResponse : public KOIMSResponseObject {
public:
    std::int64_t nextStart = 0;
    // data(): shared_ptr<KoIMSGetOpListInfo> each, in document order.
};

struct KoIMSQueryGetLastMessagesObject {
    std::int32_t type = 0;
    std::int64_t chat_id = 0;
    std::int64_t last_recv = 0;
};

// --- Answer readers (the module's completions; exposed for tests and fuzzing) ----------
// Each returns the response and the completion's error.
std::pair<std::shared_ptr<KoIMSBatchGetDiffMsgsResult>, Error> koIMSReadBatchGetDiffMsgsAnswer(
    const KOIMSPacket& answer);
std::pair<std::shared_ptr<KoIMSGetMsgCalendarResult>, Error> koIMSReadMsgCalendarAnswer(
    const KOIMSPacket& answer);
std::pair<std::shared_ptr<KoIMSQueryGetContactStatusResponse>, Error> koIMSReadContactStatusAnswer(
    const KOIMSPacket& answer);
std::pair<std::shared_ptr<KoIMSGetFriendListChangeResponse>, Error> koIMSReadFriendsListChangeAnswer(
    const KOIMSPacket& answer);
std::pair<std::shared_ptr<KoIMSGetLatestContactsChangeResult>, Error> koIMSReadLatestContactsChangeAnswer(
    const KOIMSPacket& answer, std::int32_t syncIndex);
std::pair<std::shared_ptr<KoIMSGetOpListResponse>, Error> koIMSReadOpListAnswer(const KOIMSPacket& answer);

}  // namespace ko
