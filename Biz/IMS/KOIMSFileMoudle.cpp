// The direct-file signals: three requests of the module's own writing and
// the three notices that turn into events.
#include "Biz/IMS/KOIMSFileMoudle.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/interfaces/IKOIMSClient.h"

namespace ko {

KOIMSFileMoudle::KOIMSFileMoudle(std::weak_ptr<IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
    registerHandler("send_notify",
                    [this](const std::shared_ptr<KOIMSPacket>& packet) { send_notify(packet); });
    registerHandler("send_ack_notify",
                    [this](const std::shared_ptr<KOIMSPacket>& packet) { send_ack_notify(packet); });
    registerHandler("cancel_notify",
                    [this](const std::shared_ptr<KOIMSPacket>& packet) { cancel_notify(packet); });
}

std::shared_ptr<KOIMSPacket> KOIMSFileMoudle::framePacket(const char* method, const KoIMSFileSignal* signal,
                                                          const KOIMSPacketCallback& result) const {
    if (!signal) {
        if (result)
            result(nullptr, Error(kKOIMSModuleErrorDomain, -1, std::string(method) + " without a record"));
        return nullptr;
    }
    const auto owner = client();
    if (!owner) {
        const auto error = clientGoneError(method);
        if (result) result(nullptr, error);
        return nullptr;
    }
    auto packet = koIMSUserPacket(kCommand, koIMSPackedVersion(3, 0), method, owner->getNextSeq(),
                                  owner->getCurrentUserID());
    packet->addLonglongHeader("from", signal->fromId());
    packet->addLonglongHeader("to", signal->targetId());
    return packet;
}

void KOIMSFileMoudle::sendFramed(std::shared_ptr<KOIMSPacket> packet, KOIMSPacketCallback result) const {
    const auto owner = client();
    if (!owner) {
        const auto error = clientGoneError(packet->getStringHeader("method", ""));
        if (result) result(nullptr, error);
        return;
    }
    owner->sendPacket(std::move(packet), std::move(result));
}

void KOIMSFileMoudle::fileRequest(const std::shared_ptr<KoIMSFileSendRequest>& request,
                                  KOIMSPacketCallback result) {
    auto packet = framePacket("send", request.get(), result);
    if (!packet) return;
    auto transfer = XmlElement::elementWithName("file_transfer");
    transfer.addAttributeWithName("fid", request->fid());
    transfer.addAttributeWithName("name", request->name());
    transfer.addAttributeWithName("type", request->type());
    transfer.addAttributeWithName("size", std::to_string(request->fileSize()));
    transfer.addAttributeWithName("autoRetry", request->isAutoRetry() ? "1" : "0");
    packet->addTextContent(transfer.compactXMLString());
    sendFramed(std::move(packet), std::move(result));
}

void KOIMSFileMoudle::fileRequestAck(const std::shared_ptr<KoIMSFileSendAckRequest>& request,
                                     KOIMSPacketCallback result) {
    auto packet = framePacket("send_ack", request.get(), result);
    if (!packet) return;
    packet->addHeader("type", request->isAgree() ? "agree" : "reject");
    auto transfer = XmlElement::elementWithName("file_transfer");
    transfer.addAttributeWithName("fid", request->fid());
    packet->addTextContent(transfer.compactXMLString());
    sendFramed(std::move(packet), std::move(result));
}

void KOIMSFileMoudle::fileCancel(const std::shared_ptr<KoIMSFileCancelRequest>& request,
                                 KOIMSPacketCallback result) {
    auto packet = framePacket("cancel", request.get(), result);
    if (!packet) return;
    packet->addHeaderValueCanbeNull("fid", request->fid());
    sendFramed(std::move(packet), std::move(result));
}

namespace {

// The body's root element, or nothing when there is no text body or it is no XML.
std::optional<XmlElement> fileMoudleBody(const KOIMSPacket& packet) {
    const auto text = packet.getTextContent();
    if (!text || text->empty()) return std::nullopt;
    return XmlElement::elementFromString(*text);
}

// The two users' ids from the headers "from" and "to" (0 when missing).
template <typename Signal>
std::shared_ptr<Signal> fileMoudleSignal(const KOIMSPacket& packet) {
    auto signal = std::make_shared<Signal>();
    signal->setFromId(packet.getLonglongHeader("from", 0));
    signal->setTargetId(packet.getLonglongHeader("to", 0));
    return signal;
}

}  // namespace

void KOIMSFileMoudle::send_notify(const std::shared_ptr<KOIMSPacket>& packet) const {
    auto offer = fileMoudleSignal<KoIMSFileSendRequest>(*packet);
    if (const auto root = fileMoudleBody(*packet)) {
        offer->setFid(root->attributeStringValueForName("fid", ""));
        offer->setName(root->attributeStringValueForName("name", ""));
        offer->setType(root->attributeStringValueForName("type", ""));
        offer->setFileSize(root->attributelonglongValueForName("size", 0));
        offer->setIsAutoRetry(root->attributeIntValueForName("autoRetry", 0) != 0);
    }
    dispatchEvent(*packet, offer);
}

void KOIMSFileMoudle::send_ack_notify(const std::shared_ptr<KOIMSPacket>& packet) const {
    auto answer = fileMoudleSignal<KoIMSFileSendAckRequest>(*packet);
    answer->setIsAgree(packet->getStringHeader("type", "") == "agree");
    if (const auto root = fileMoudleBody(*packet))
        answer->setFid(root->attributeStringValueForName("fid", ""));
    dispatchEvent(*packet, answer);
}

void KOIMSFileMoudle::cancel_notify(const std::shared_ptr<KOIMSPacket>& packet) const {
    auto cancel = fileMoudleSignal<KoIMSFileCancelRequest>(*packet);
    cancel->setFid(packet->getStringHeader("fid", ""));
    dispatchEvent(*packet, cancel);
}

}  // namespace ko
