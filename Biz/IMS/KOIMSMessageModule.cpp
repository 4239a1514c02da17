// Sending chat messages and acknowledgements. The packets are built from the
// request objects; what is particular to a command (the public-account mark,
// the mention and flag lines after the body, the acknowledgement body) is
// added here.
#include "Biz/IMS/KOIMSMessageModule.h"

#include "Biz/IMS/KOIMSMsgAckObject.h"
#include "Biz/IMS/KOIMSMsgRequestObject.h"
#include "Biz/IMS/KOIMSMsgRequestResponse.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSTMsgRequestObject.h"
#include "Biz/interfaces/IKOIMSClient.h"

namespace ko {

namespace {

Error missingRequestError(const char* method) {
    return Error(kKOIMSModuleErrorDomain, -1, std::string(method) + " without a request object");
}

}  // namespace

KOIMSMessageModule::KOIMSMessageModule(std::weak_ptr<IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {}

void KOIMSMessageModule::messageMsgRequestWithParam(const std::shared_ptr<KOIMSMsgRequestObject>& param,
                                                    MsgRequestResult result) {
    sendMessageRequest(param, false, std::move(result));
}

void KOIMSMessageModule::messageTMsgRequestWithParam(const std::shared_ptr<KOIMSTMsgRequestObject>& param,
                                                     MsgRequestResult result) {
    sendMessageRequest(param, true, std::move(result));
}

void KOIMSMessageModule::sendMessageRequest(const std::shared_ptr<KOIMSMsgRequestObject>& param,
                                            bool isTemporary, MsgRequestResult result) {
    const char* method = isTemporary ? "tmsg_request" : "msg_request";
    if (!param) {
        if (result) result(nullptr, missingRequestError(method));
        return;
    }
    const auto owner = client();
    if (!owner) {
        if (result) result(nullptr, clientGoneError(method));
        return;
    }
    const auto packet = param->toPacketWithSeq(owner->getNextSeq(), owner->getCurrentUserID());
    if (!isTemporary) {
        if (param->chatType() == KOIMSMsgRequestObject::kChatTypePublicAccount)
            packet->setType(KOIMSPacket::kPublicAccount);
        if (!param->atUids().empty()) packet->addHeader("at_uids", param->atUids());
        if (!param->atAll().empty()) packet->addHeader("at_all", param->atAll());
    }
    packet->addLonglongHeader("flag", param->flag());

    owner->sendPacket(packet, [flag = param->flag(), isTemporary, result = std::move(result)](
                                  const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
        if (!result) return;
        if (error || !answer) return result(nullptr, error);
        auto response = std::make_shared<KOIMSMsgRequestResponse>(*answer, !isTemporary);
        response->setFlag(flag);
        result(response, Error());
    });
}

void KOIMSMessageModule::messageMsgAckWithParam(const std::shared_ptr<KOIMSMsgAckObject>& param,
                                                AckResult result) {
    if (!param) {
        if (result) result(nullptr, missingRequestError("msg_ack"));
        return;
    }
    const auto owner = client();
    if (!owner) {
        if (result) result(nullptr, clientGoneError("msg_ack"));
        return;
    }
    const auto packet = param->toPacketWithSeq(owner->getNextSeq(), owner->getCurrentUserID());
    packet->addTextContent(param->acksXML());
    if (param->chatType() == KOIMSMsgRequestObject::kChatTypePublicAccount)
        packet->setType(KOIMSPacket::kPublicAccount);

    owner->sendPacket(
        packet, [result = std::move(result)](const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
            if (!result) return;
            if (error || !answer) return result(nullptr, error);
            result(std::make_shared<KOIMSResponseObject>(*answer), Error());
        });
}

}  // namespace ko
