// Sending chat messages and acknowledgements. The packets are built from the
// request objects; what is particular to a command (the public-account mark,
// the mention and flag lines after the body, the acknowledgement body) is
// added here.
#include "Biz/IMS/KOIMSMessageModule.h"

#include "Biz/IMS/KOIMSMsgAckObject.h"
#include "Biz/IMS/KOIMSMsgNotifyObject.h"
#include "Biz/IMS/KOIMSMsgRequestObject.h"
#include "Biz/IMS/KOIMSMsgRequestResponse.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSTMsgRequestObject.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"

#include <cinttypes>
#include <cstdio>

namespace ko {

namespace {

Error missingRequestError(const char* method) {
    return Error(kKOIMSModuleErrorDomain, -1, std::string(method) + " without a request object");
}

bool receiveIsOneToOne(std::int32_t chatType) {
    return chatType == 1 || chatType == 4;
}

// Whether a received message asks for "msg_ack".
bool receiveWantsAck(const KOIMSMsgNotifyObject& message) {
    const std::int32_t type = message.chatType();
    if ((message.flag() & 1) != 0 && (type == 1 || type == 2 || type == 4 || type == 6)) return true;
    return message.waitack() > 0 && (type == 1 || type == 4 || type == 7);
}

}  // namespace

KOIMSMessageModule::KOIMSMessageModule(std::weak_ptr<IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
    registerHandler("msg_notify", [this](const auto& packet) { msg_notify(packet); });
    registerHandler("msg_sync", [this](const auto& packet) { msg_sync(packet); });
    registerHandler("tmsg_request", [this](const auto& packet) { tmsg_request(packet); });
    registerHandler("msg_ack_notify", [](const auto&) { KO_LOG(LogHelper::kDebug, "msg_ack_notify"); });
    registerStateHandlers();
}

void KOIMSMessageModule::msg_notify(const std::shared_ptr<KOIMSPacket>& packet) {
    auto message = std::make_shared<KOIMSMsgNotifyObject>();
    const std::int32_t chatType = packet->getIntHeader("type", 0);
    const std::int64_t toUID = packet->getLonglongHeader("to", 0);
    // A one-to-one message (temporary sessions included) for someone else is never shown.
    if (receiveIsOneToOne(chatType) && toUID != currentUserID()) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "不是发送给自己的消息，直接丢弃：resultObj.toUID=%" PRId64 ", resultObj.chatType=%d",
                      toUID, chatType);
        KO_LOG(LogHelper::kWarning, std::string(line));
        return;
    }
    message->fill(*packet, KOIMSMsgNotifyObject::Filler::kNotify);
    KO_LOG(LogHelper::kDebug, "收到消息msg_notify sbaseid:" + std::to_string(message->sBasemsgid()) +
                                  " time:" + std::to_string(message->time()) +
                                  " touid:" + std::to_string(message->toUID()));
    dispatchEvent(*packet, message);
    if (!receiveWantsAck(*message)) return;

    auto ack = std::make_shared<KOIMSMsgAckObject>();
    ack->setChatType(message->chatType());
    ack->setToUID(message->fromUID());
    ack->setSMsgid2(message->sMsgid2());
    ack->setSBasemsgid(message->sBasemsgid());
    ack->setFromSub(0);
    ack->setToSub(0);
    ack->setMsgTimestamps({message->time() / 1000});
    messageMsgAckWithParam(ack, [](const auto&, const auto&) {});
}

void KOIMSMessageModule::msg_sync(const std::shared_ptr<KOIMSPacket>& packet) {
    KO_LOG(LogHelper::kDebug, "msg_sync");
    auto message = std::make_shared<KOIMSMsgNotifyObject>();
    message->fill(*packet, KOIMSMsgNotifyObject::Filler::kSync);
    // A synchronised message is stored as one this user sent: anybody else's is refused.
    if (message->fromUID() != currentUserID()) {
        KO_LOG(LogHelper::kWarning,
               "msg_sync of another sender dropped: from=" + std::to_string(message->fromUID()) +
                   " sbasemsgid=" + std::to_string(message->sBasemsgid()));
        return;
    }
    dispatchEvent(*packet, message);
}

void KOIMSMessageModule::tmsg_request(const std::shared_ptr<KOIMSPacket>& packet) {
    KO_LOG(LogHelper::kDebug, "tmsg_request");
    auto message = std::make_shared<KOIMSTMsgNotifyObject>();
    message->fillTemporary(*packet);
    dispatchEvent(*packet, message);
}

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
