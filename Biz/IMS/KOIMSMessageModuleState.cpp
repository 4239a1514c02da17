// Read state, receipts and removal: the hand-built requests of the message
// module and the server's notices about them.
#include "Biz/IMS/KOIMSMessageModule.h"
#include "Biz/IMS/KOIMSMsgStateObjects.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IKOIMSClient.h"

namespace ko {

namespace {

constexpr const char* kStatePacketResponseErrorDomain = "KOIMSPacketResponse";

// <root><child type=.. s_msgid2=.. s_basemsgid=.. chat_id=../>...</root>
template <typename Entry>
std::string stateEntriesBody(const char* rootName, const char* childName, const std::vector<Entry>& entries,
                             std::int32_t (*typeOf)(const Entry&)) {
    XmlElement root = XmlElement::elementWithName(rootName);
    for (const Entry& entry : entries) {
        XmlElement child = root.addChild(childName);
        child.addAttributeWithName("type", std::to_string(typeOf(entry)));
        child.addAttributeWithName("s_msgid2", std::to_string(entry.s_msgid2));
        child.addAttributeWithName("s_basemsgid", std::to_string(entry.s_basemsgid));
        child.addAttributeWithName("chat_id", std::to_string(entry.chat_id));
    }
    return root.compactXMLString();
}

std::int32_t stateRemovalType(const KOIMSMsgRemovalEntry& entry) {
    return entry.type;
}
std::int32_t stateReceiptType(const KOIMSMsgReceiptAckRequest& entry) {
    return entry.chat_type;
}

// The notice's body as an XML root; nothing (and `failLine` logged for a
// broken body) when it is missing, empty or no document.
std::optional<XmlElement> stateNoticeRoot(const KOIMSPacket& packet, const char* failLine) {
    const auto body = packet.getTextContent();
    if (!body || body->empty()) return std::nullopt;
    auto root = XmlElement::elementFromString(*body);
    if (!root) KO_LOG(LogHelper::kInfo, failLine);
    return root;
}

}  // namespace

void KOIMSMessageModule::registerStateHandlers() {
    registerHandler("msg_read_ack_notify", [this](const auto& packet) { msg_read_ack_notify(packet); });
    registerHandler("verify_read_ack_notify", [this](const auto& packet) { verify_read_ack_notify(packet); });
    registerHandler("msg_unread_notify", [this](const auto& packet) { msg_unread_notify(packet); });
    registerHandler("msg_receipt_ack_notify", [this](const auto& packet) { msg_receipt_ack_notify(packet); });
    registerHandler("msg_delete_notify", [this](const auto& packet) { msg_delete_notify(packet); });
    registerHandler("msg_cancel_notify", [this](const auto& packet) { msg_cancel_notify(packet); });
    registerHandler("contact_delete_notify", [this](const auto& packet) { contact_delete_notify(packet); });
}

std::shared_ptr<KOIMSPacket> KOIMSMessageModule::handBuiltRequest(IKOIMSClient& owner, const char* method,
                                                                  bool withPlatform,
                                                                  const std::string& body) const {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(kCommand, owner.getNextSeq(), false, 1);
    packet->addHeader("method", method);
    if (withPlatform)
        packet->addIntHeader("platform", KOIMSObject::kFromPlatform);
    else
        packet->addLonglongHeader("uid", owner.getCurrentUserID());
    packet->addTextContent(body);
    return packet;
}

void KOIMSMessageModule::sendForResponse(
    const char* method, bool withPlatform, const std::string& body, AckResult result,
    std::function<void(KOIMSResponseObject&, const KOIMSPacket&)> extra) {
    const auto owner = client();
    if (!owner) {
        if (result) result(nullptr, clientGoneError(method));
        return;
    }
    owner->sendPacket(handBuiltRequest(*owner, method, withPlatform, body),
                      [result = std::move(result), extra = std::move(extra)](
                          const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
                          if (!result) return;
                          if (error || !answer) return result(nullptr, error);
                          auto response = std::make_shared<KOIMSResponseObject>(*answer);
                          if (extra) extra(*response, *answer);
                          result(response, Error());
                      });
}

// --- Read state --------------------------------------------------------------------

void KOIMSMessageModule::messageMsgReadAckWithParam(const std::vector<KOIMSMsgReadAckObject>& acks,
                                                    AckResult result) {
    XmlElement root = XmlElement::elementWithName("msg_read_ack");
    for (const auto& entry : acks) {
        XmlElement ack = root.addChild("ack");
        ack.addAttributeWithName("type", std::to_string(entry.type));
        ack.addAttributeWithName("s_msgid2", std::to_string(entry.sMsgid2));
        ack.addAttributeWithName("s_basemsgid", std::to_string(entry.sBasemsgid));
        ack.addAttributeWithName("chat_id", std::to_string(entry.chat_id));
    }
    sendForResponse("msg_read_ack", false, root.compactXMLString(), std::move(result));
}

void KOIMSMessageModule::messageBoxSendRead(const KOIMSMessageBoxReadAckRequest& request,
                                            PacketResult result) {
    const auto owner = client();
    if (!owner) {
        const Error error = clientGoneError("verify_read_ack");
        if (result) result(nullptr, error);
        return;
    }
    owner->sendPacket(
        request.getRequestPacketWithClient(*owner),
        [result = std::move(result)](const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
            KO_LOG(LogHelper::kDebug, error ? error.describe() : std::string("(null)"));
            if (result) result(answer, error);
        });
}

void KOIMSMessageModule::messageSetUnreadWithParam(const std::shared_ptr<KOIMSMsgUnreadRequest>& request,
                                                   UnreadResult result) {
    if (!request) {
        if (result)
            result(nullptr, Error(kKOIMSModuleErrorDomain, -1, "msg_unread without a request object"));
        return;
    }
    const auto owner = client();
    if (!owner) {
        const Error error = clientGoneError("msg_unread");
        if (result) result(nullptr, error);
        return;
    }
    owner->sendPacket(
        request->toPacketWithSeq(owner->getNextSeq(), owner->getCurrentUserID()),
        [result = std::move(result)](const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
            if (!result) return;
            if (error || !answer) return result(nullptr, error);
            const std::int32_t code = answer->getResponseCode();
            if (code != kKOIMSSuccessCode)
                return result(nullptr, Error(kStatePacketResponseErrorDomain, code));
            result(std::make_shared<KOIMSMsgUnreadResponse>(*answer), Error());
        });
}

void KOIMSMessageModule::msg_read_ack_notify(const std::shared_ptr<KOIMSPacket>& packet) {
    const auto body = packet->getTextContent();
    if (!body) KO_LOG(LogHelper::kInfo, "msg_read_ack_notify textContent empty");
    if (!body || !XmlElement::elementFromString(*body))
        KO_LOG(LogHelper::kInfo, "msg_read_ack_notify parse xml fail");
    dispatchEvent(*packet, KOIMSMsgReadAckObject::listFromNotice(body));
}

void KOIMSMessageModule::verify_read_ack_notify(const std::shared_ptr<KOIMSPacket>& packet) {
    dispatchEvent(*packet, std::make_shared<KOIMSMessageBoxReadAckResponse>(*packet));
}

void KOIMSMessageModule::msg_unread_notify(const std::shared_ptr<KOIMSPacket>& packet) {
    dispatchEvent(*packet, std::make_shared<KOIMSMsgUnreadNotifyResponse>(*packet));
}

// --- Receipts ------------------------------------------------------------------------

void KOIMSMessageModule::messageMsgReceiptAckWithParam(const KOIMSMsgReceiptAckRequest& request,
                                                       AckResult result) {
    sendForResponse("msg_receipt_ack", true,
                    stateEntriesBody("msg_receipt_ack", "ack", std::vector{request}, &stateReceiptType),
                    std::move(result));
}

void KOIMSMessageModule::messageMsgReceiptDetailWithParam(const KOIMSMsgReceiptDetailRequest& request,
                                                          ReceiptDetailResult result) {
    const auto owner = client();
    if (!owner) {
        const Error error = clientGoneError("receipt_detail");
        if (result) result(nullptr, error);
        return;
    }
    const std::vector<KOIMSMsgReceiptAckRequest> entries{request};
    const auto packet = handBuiltRequest(*owner, "receipt_detail", true,
                                         stateEntriesBody("msg_receipt", "msg", entries, &stateReceiptType));
    owner->sendPacket(
        packet, [result = std::move(result)](const std::shared_ptr<KOIMSPacket>& answer, const Error& error) {
            if (!result) return;
            if (error || !answer) return result(nullptr, error);
            result(std::make_shared<KOIMSMsgReceiptDetailRequestResponse>(*answer), Error());
        });
}

void KOIMSMessageModule::msg_receipt_ack_notify(const std::shared_ptr<KOIMSPacket>& packet) {
    const auto body = packet->getTextContent();
    if (!body || body->empty()) return;
    auto list = KOIMSMsgReceiptAckNotifyResponse::listFromNotice(*packet);
    if (!list) {
        KO_LOG(LogHelper::kInfo, "msg_receipt_ack_notify parse xml fail");
        return;
    }
    dispatchEvent(*packet, std::move(*list));
}

// --- Removal -------------------------------------------------------------------------

void KOIMSMessageModule::messageMsgDeleteWithParam(const std::vector<KOIMSMsgDeleteRequest>& entries,
                                                   AckResult result) {
    sendForResponse("msg_delete", true,
                    stateEntriesBody<KOIMSMsgRemovalEntry>(
                        "msg_delete", "delete", {entries.begin(), entries.end()}, &stateRemovalType),
                    std::move(result), [](KOIMSResponseObject& response, const KOIMSPacket& answer) {
                        const auto outcomes = KOIMSMsgDeleteRequestResult::listFromAnswer(answer);
                        if (!outcomes) return;
                        std::vector<std::any> data;
                        for (const auto& outcome : *outcomes)
                            data.emplace_back(std::make_shared<KOIMSMsgDeleteRequestResult>(outcome));
                        response.setData(std::move(data));
                    });
}

void KOIMSMessageModule::messageMsgCancelWithParam(const KOIMSMsgCancelRequest& request, AckResult result) {
    sendForResponse(
        "msg_cancel", true,
        stateEntriesBody<KOIMSMsgRemovalEntry>("msg_cancel", "cancel", {request}, &stateRemovalType),
        std::move(result));
}

void KOIMSMessageModule::messageContactDeleteWithParam(const KOIMContactDeleteRequest& request,
                                                       AckResult result) {
    XmlElement root = XmlElement::elementWithName("contact_delete");
    root.addAttributeWithName("chat_type", std::to_string(request.chatType));
    root.addAttributeWithName("chat_id", std::to_string(request.chat_id));
    sendForResponse("contact_delete", true, root.compactXMLString(), std::move(result));
}

void KOIMSMessageModule::msg_delete_notify(const std::shared_ptr<KOIMSPacket>& packet) {
    const auto root = stateNoticeRoot(*packet, "msg_delete_notify parse xml fail");
    if (!root) return;
    std::vector<KOIMSMsgDeleteNotifyResponse> list;
    for (const auto& entry : removalEntriesFromNotice(*root, packet->getSourceI(), currentUserID()))
        list.push_back({entry});
    dispatchEvent(*packet, std::move(list));
}

void KOIMSMessageModule::msg_cancel_notify(const std::shared_ptr<KOIMSPacket>& packet) {
    const auto root = stateNoticeRoot(*packet, "msg_cancel_notify parse xml fail");
    if (!root) return;
    std::vector<KOIMSMsgCancelNotifyResponse> list;
    for (const auto& entry : removalEntriesFromNotice(*root, packet->getSourceI(), currentUserID()))
        list.push_back({entry});
    dispatchEvent(*packet, std::move(list));
}

void KOIMSMessageModule::contact_delete_notify(const std::shared_ptr<KOIMSPacket>& packet) {
    const auto root = stateNoticeRoot(*packet, "msg_deleteContact_notify parse xml fail");
    if (!root) return;
    KOIMContactDeleteNotifyResponse notice;
    notice.chatType = root->attributeIntValueForName("chat_type");
    notice.chat_id = normalisedChatId(notice.chatType, root->attributeNumberIntValueForName("chat_id"),
                                      packet->getSourceI(), currentUserID());
    notice.latest_s_basemsgid = root->attributeNumberIntValueForName("contact_latest_s_basemsgid");
    dispatchEvent(*packet, std::vector<KOIMContactDeleteNotifyResponse>{notice});
}

}  // namespace ko
