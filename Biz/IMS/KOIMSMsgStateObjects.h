// The records of the message module's read-state, receipt and removal
// commands and of the server's notices about them. Each notice reader takes
// the notification packet (or its parsed body) and gives the records the
// message service receives; every missing attribute or header reads as 0.
//
// One-to-one normalisation: in delete, recall and conversation-delete
// notices of chat types 1 and 4, a `chat_id` naming the current user is
// replaced by the packet's "From" (the other party; 0 without one).
//
// Thread affinity: values built by one thread and then handed on.
#pragma once

#include "Biz/IMS/KOIMSObject.h"
#include "Biz/IMS/KOIMSResponseObject.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace ko {

class IKOIMSClient;
class KOIMSPacket;
class XmlElement;

// --- Read acknowledgements and unread counts -------------------------------------

// One read position of a chat ("msg_read_ack" entry and notice).
struct KOIMSMsgReadAckObject {
    std::int32_t type = 0;
    std::int64_t chat_id = 0;
    std::int64_t sBasemsgid = 0;
    std::int64_t sMsgid2 = 0;

    // The entries of a "msg_read_ack_notify" body: one per child of the root,
    // whatever its name; empty without a readable body.
    static std::vector<KOIMSMsgReadAckObject> listFromNotice(const std::optional<std::string>& body);
};

// One read position in the message box.
struct KOIMSMessageBoxReadAckModel {
    std::uint64_t fromId = 0;
    std::uint64_t type = 0;  // 1 the group side, 2 the person side
    std::int64_t last_vid = 0;
    std::int64_t last_s_basemsgid = 0;
};

class KOIMSMessageBoxReadAckRequest : public KOIMSObject {
public:
    std::vector<KOIMSMessageBoxReadAckModel> ackModels;
    // "msg 1.0 R", "method:verify_read_ack", "platform:4", the "verify_read_ack" body.
    std::shared_ptr<KOIMSPacket> getRequestPacketWithClient(IKOIMSClient& client) const;
};

class KOIMSMessageBoxReadAckResponse : public KOIMSObject {
public:
    // Reads the notice's body: `ackModels` from the root's children, or
    // `error` (models unset) when the body is no XML element.
    explicit KOIMSMessageBoxReadAckResponse(const KOIMSPacket& packet);
    std::optional<std::vector<KOIMSMessageBoxReadAckModel>> ackModels;
    std::optional<Error> error;
};

class KOIMSMsgUnreadRequest : public KOIMSObject {
public:
    KOIMSMsgUnreadRequest();
    std::int32_t chat_type = 0;
    std::int64_t chat_id = 0;
    std::int64_t unread_count = 0;
    // The base's command line and "from_platform", then "method:msg_unread" and the body.
    std::shared_ptr<KOIMSPacket> toPacketWithSeq(std::uint32_t seq, std::int64_t uid) override;
    // <sessions><session .../></sessions>
    std::string encodeBody() const;
    void encodeSession(XmlElement& sessions) const;
};

class KOIMSMsgUnreadResponse : public KOIMSResponseObject {
public:
    using KOIMSResponseObject::KOIMSResponseObject;
};

class KOIMSMsgUnreadNotifyResponse : public KOIMSObject {
public:
    // Reads the first "session" child of the body's root; zeros without one.
    explicit KOIMSMsgUnreadNotifyResponse(const KOIMSPacket& packet);
    std::int32_t chat_type = 0;
    std::int64_t chat_id = 0;
    std::int64_t unread_count = 0;

private:
    void decodeBody(const std::string& body);
    void decodeSession(const XmlElement& session);
};

// --- Receipts --------------------------------------------------------------------

// The message a receipt confirmation or a detail request names.
struct KOIMSMsgReceiptAckRequest {
    std::int32_t chat_type = 0;
    std::int64_t chat_id = 0;
    std::int64_t s_basemsgid = 0;
    std::int64_t s_msgid2 = 0;
};
struct KOIMSMsgReceiptDetailRequest : KOIMSMsgReceiptAckRequest {};

class KOIMSMsgReceiptDetailRequestResponse : public KOIMSResponseObject {
public:
    // ackCode from "Code"; the lists only for 200, read by position: the
    // root's first child gives `unread_uid_list`, its second `read_list`.
    explicit KOIMSMsgReceiptDetailRequestResponse(const KOIMSPacket& answer);

    std::optional<std::vector<std::int64_t>> unread_uid_list;
    // Each {"uid": n, "time": n}.
    std::optional<std::vector<nlohmann::ordered_json>> read_list;
    std::int64_t s_msgid2 = 0;
    std::int64_t s_basemsgid = 0;
    std::int32_t chat_type = 0;
    std::int64_t chat_id = 0;

    // "11;;33" gives 11, 0, 33.
    static std::vector<std::int64_t> getMsgIDsFromStringValue(std::string_view text);

private:
    void decodeMsgReceiptTextContent(const std::string& text);
    void decodeUnReadUIDListFromXMLElement(const XmlElement& element);
    void decodeReadListFromXMLElement(const XmlElement& element);
};

struct KOIMSMsgReceiptAckNotifyResponse {
    std::int64_t receipt_from = 0;
    std::int64_t receipt_sbasemsgid = 0;
    std::int32_t chat_type = 0;
    std::int64_t chat_id = 0;
    std::int64_t msg_sender = 0;
    std::int64_t s_basemsgid = 0;
    std::int64_t s_msgid2 = 0;
    std::int64_t unread_count = 0;

    std::string description() const;
    // One entry per child of the body's root, sharing the packet's "From" and
    // "s_basemsgid"; nothing when the body is missing or no XML document.
    static std::optional<std::vector<KOIMSMsgReceiptAckNotifyResponse>> listFromNotice(
        const KOIMSPacket& packet);
};

// --- Deletion and recall ---------------------------------------------------------

// A message to delete or recall, and one deleted or recalled message of a notice.
struct KOIMSMsgRemovalEntry {
    std::int32_t type = 0;  // `deleteType` or `cancelType`
    std::int64_t chat_id = 0;
    std::int64_t s_basemsgid = 0;
    std::int64_t s_msgid2 = 0;
};
struct KOIMSMsgDeleteRequest : KOIMSMsgRemovalEntry {};
struct KOIMSMsgCancelRequest : KOIMSMsgRemovalEntry {};
struct KOIMSMsgDeleteNotifyResponse : KOIMSMsgRemovalEntry {};
struct KOIMSMsgCancelNotifyResponse : KOIMSMsgRemovalEntry {};

struct KOIMSMsgDeleteRequestResult : KOIMSMsgRemovalEntry {
    std::int32_t result = 0;
    // One per child of the answer's root; nothing without a readable body.
    static std::optional<std::vector<KOIMSMsgDeleteRequestResult>> listFromAnswer(const KOIMSPacket& answer);
};

struct KOIMContactDeleteRequest {
    std::int32_t chatType = 0;
    std::int64_t chat_id = 0;
};

struct KOIMContactDeleteNotifyResponse {
    std::int32_t chatType = 0;
    std::int64_t chat_id = 0;
    std::int64_t latest_s_basemsgid = 0;
};

// The entries of a delete or recall notice (children of the body's root,
// normalised for `currentUser`).
std::vector<KOIMSMsgRemovalEntry> removalEntriesFromNotice(const XmlElement& root, std::int64_t from,
                                                           std::int64_t currentUser);
// The chat id a one-to-one notice means: the other party where it names the current user.
std::int64_t normalisedChatId(std::int32_t type, std::int64_t chatId, std::int64_t from,
                              std::int64_t currentUser);

}  // namespace ko
