// ko::KOIMSMessageModule: the protocol module of the command word "msg".
// This part sends messages: "msg_request" (a chat message), "tmsg_request"
// (a message in a temporary session, with the server's verify code) and
// "msg_ack" (the acknowledgement of received messages); read state
// ("msg_read_ack", "verify_read_ack", "msg_unread"), receipts
// ("msg_receipt_ack", "receipt_detail") and removal ("msg_delete",
// "msg_cancel", "contact_delete").
//
// Notifications it turns into events: "msg_notify", "msg_sync",
// "tmsg_request" (a KOIMSMsgNotifyObject or KOIMSTMsgNotifyObject; a
// "msg_notify" of chat type 1 or 4 for another user and a "msg_sync" of
// another sender are dropped with a warning), "msg_ack_notify" (only
// logged), and the notices of the commands above. A received message is
// acknowledged with "msg_ack" after its event, when bit 0 of its flag is set
// for chat types 1, 2, 4, 6 or its waitack is above 0 for chat types 1, 4, 7.
//
// Each call takes a fresh sequence number and the current user's id from the
// client, builds the packet and sends it with the default time-out of 10 s.
// The completion gets the response object, or the transport's error
// unchanged (link down, time-out, client shut down or gone); a negative
// answer is a response with the server's code, for the caller to judge.
//
// Thread affinity: the calls take no lock and may come from any thread;
// completions run where the client completes (the inbound data queue, the
// time-out queue, another thread for a refused send, or the calling thread
// when the client is gone).
#pragma once

#include "Biz/IMS/KOIMSMoudle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ko {

class KOIMSMessageBoxReadAckRequest;
class KOIMSMsgAckObject;
class KOIMSMsgReceiptDetailRequestResponse;
class KOIMSMsgRequestObject;
class KOIMSMsgUnreadRequest;
class KOIMSMsgUnreadResponse;
struct KOIMContactDeleteRequest;
struct KOIMSMsgCancelRequest;
struct KOIMSMsgDeleteRequest;
struct KOIMSMsgReadAckObject;
struct KOIMSMsgReceiptAckRequest;
struct KOIMSMsgReceiptDetailRequest;
class KOIMSMsgRequestResponse;
class KOIMSResponseObject;
class KOIMSTMsgRequestObject;

class KOIMSMessageModule : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "msg";

    using MsgRequestResult =
        std::function<void(const std::shared_ptr<KOIMSMsgRequestResponse>& response, const Error& error)>;
    using AckResult =
        std::function<void(const std::shared_ptr<KOIMSResponseObject>& response, const Error& error)>;

    using PacketResult = std::function<void(const std::shared_ptr<KOIMSPacket>& answer, const Error& error)>;
    using UnreadResult =
        std::function<void(const std::shared_ptr<KOIMSMsgUnreadResponse>& response, const Error& error)>;
    using ReceiptDetailResult = std::function<void(
        const std::shared_ptr<KOIMSMsgReceiptDetailRequestResponse>& response, const Error& error)>;

    explicit KOIMSMessageModule(std::weak_ptr<IKOIMSClient> client);

    void messageMsgRequestWithParam(const std::shared_ptr<KOIMSMsgRequestObject>& param,
                                    MsgRequestResult result);
    void messageTMsgRequestWithParam(const std::shared_ptr<KOIMSTMsgRequestObject>& param,
                                     MsgRequestResult result);
    void messageMsgAckWithParam(const std::shared_ptr<KOIMSMsgAckObject>& param, AckResult result);

    // --- Read state: the response carries ackCode, unjudged ----------------------
    void messageMsgReadAckWithParam(const std::vector<KOIMSMsgReadAckObject>& acks, AckResult result);
    // The answer packet and error as the transport gives them; `result` may be empty.
    void messageBoxSendRead(const KOIMSMessageBoxReadAckRequest& request, PacketResult result);
    // A response for Code 200, else "KOIMSPacketResponse" with the code; `result` may be empty.
    void messageSetUnreadWithParam(const std::shared_ptr<KOIMSMsgUnreadRequest>& request,
                                   UnreadResult result);

    // --- Receipts ------------------------------------------------------------------
    void messageMsgReceiptAckWithParam(const KOIMSMsgReceiptAckRequest& request, AckResult result);
    void messageMsgReceiptDetailWithParam(const KOIMSMsgReceiptDetailRequest& request,
                                          ReceiptDetailResult result);

    // --- Removal: the response carries ackCode, unjudged ---------------------------
    // `data` of the response: the per-message outcomes (KOIMSMsgDeleteRequestResult)
    // when the answer has a readable body.
    void messageMsgDeleteWithParam(const std::vector<KOIMSMsgDeleteRequest>& entries, AckResult result);
    void messageMsgCancelWithParam(const KOIMSMsgCancelRequest& request, AckResult result);
    void messageContactDeleteWithParam(const KOIMContactDeleteRequest& request, AckResult result);

private:
    void msg_notify(const std::shared_ptr<KOIMSPacket>& packet);
    void msg_sync(const std::shared_ptr<KOIMSPacket>& packet);
    void tmsg_request(const std::shared_ptr<KOIMSPacket>& packet);
    void msg_read_ack_notify(const std::shared_ptr<KOIMSPacket>& packet);
    void verify_read_ack_notify(const std::shared_ptr<KOIMSPacket>& packet);
    void msg_unread_notify(const std::shared_ptr<KOIMSPacket>& packet);
    void msg_receipt_ack_notify(const std::shared_ptr<KOIMSPacket>& packet);
    void msg_delete_notify(const std::shared_ptr<KOIMSPacket>& packet);
    void msg_cancel_notify(const std::shared_ptr<KOIMSPacket>& packet);
    void contact_delete_notify(const std::shared_ptr<KOIMSPacket>& packet);
    void registerStateHandlers();

    // "msg 1.0 R <seq>", "method", then "platform:4" when asked, and the body.
    std::shared_ptr<KOIMSPacket> handBuiltRequest(IKOIMSClient& owner, const char* method, bool withPlatform,
                                                  const std::string& body) const;
    // Sends a hand-built request whose answer is a KOIMSResponseObject;
    // `extra` may add to the response from the answer.
    void sendForResponse(const char* method, bool withPlatform, const std::string& body, AckResult result,
                         std::function<void(KOIMSResponseObject&, const KOIMSPacket&)> extra = {});

    void sendMessageRequest(const std::shared_ptr<KOIMSMsgRequestObject>& param, bool isTemporary,
                            MsgRequestResult result);
};

}  // namespace ko
