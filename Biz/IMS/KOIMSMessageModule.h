// ko::KOIMSMessageModule: the protocol module of the command word "msg".
// This part sends messages: "msg_request" (a chat message), "tmsg_request"
// (a message in a temporary session, with the server's verify code) and
// "msg_ack" (the acknowledgement of received messages).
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

namespace ko {

class KOIMSMsgAckObject;
class KOIMSMsgRequestObject;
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

    explicit KOIMSMessageModule(std::weak_ptr<IKOIMSClient> client);

    void messageMsgRequestWithParam(const std::shared_ptr<KOIMSMsgRequestObject>& param,
                                    MsgRequestResult result);
    void messageTMsgRequestWithParam(const std::shared_ptr<KOIMSTMsgRequestObject>& param,
                                     MsgRequestResult result);
    void messageMsgAckWithParam(const std::shared_ptr<KOIMSMsgAckObject>& param, AckResult result);

private:
    void sendMessageRequest(const std::shared_ptr<KOIMSMsgRequestObject>& param, bool isTemporary,
                            MsgRequestResult result);
};

}  // namespace ko
