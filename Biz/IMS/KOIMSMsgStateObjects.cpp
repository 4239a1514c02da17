// Bodies of the read-state, receipt and removal commands and the readers of
// their notices.
#include "Biz/IMS/KOIMSMsgStateObjects.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSValueText.h"
#include "Biz/IMS/XmlElement.h"
#include "Biz/interfaces/IKOIMSClient.h"

namespace ko {

namespace {

std::optional<XmlElement> stateRootOf(const std::optional<std::string>& body) {
    if (!body || body->empty()) return std::nullopt;
    return XmlElement::elementFromString(*body);
}

}  // namespace

std::vector<KOIMSMsgReadAckObject> KOIMSMsgReadAckObject::listFromNotice(
    const std::optional<std::string>& body) {
    std::vector<KOIMSMsgReadAckObject> list;
    const auto root = stateRootOf(body);
    if (!root) return list;
    for (const XmlElement& child : root->children())
        list.push_back({child.attributeIntValueForName("type"),
                        child.attributeNumberIntValueForName("chat_id"),
                        child.attributeNumberIntValueForName("s_basemsgid"),
                        child.attributeNumberIntValueForName("s_msgid2")});
    return list;
}

std::shared_ptr<KOIMSPacket> KOIMSMessageBoxReadAckRequest::getRequestPacketWithClient(
    IKOIMSClient& client) const {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine("msg", client.getNextSeq(), false, 1);
    packet->addHeader("method", "verify_read_ack");
    packet->addIntHeader("platform", kFromPlatform);
    XmlElement root = XmlElement::elementWithName("verify_read_ack");
    for (const auto& model : ackModels) {
        XmlElement ack = root.addChild("ack");
        ack.addAttributeWithName("from", std::to_string(model.fromId));
        ack.addAttributeWithName("type", std::to_string(model.type));
        ack.addAttributeWithName("last_vid", std::to_string(model.last_vid));
        ack.addAttributeWithName("last_s_basemsgid", std::to_string(model.last_s_basemsgid));
    }
    packet->addTextContent(root.compactXMLString());
    return packet;
}

KOIMSMessageBoxReadAckResponse::KOIMSMessageBoxReadAckResponse(const KOIMSPacket& packet) {
    const auto root = XmlElement::elementFromString(packet.getTextContent().value_or(std::string()));
    if (!root) {
        error = Error(kKOIMSModuleErrorDomain, -1, "verify_read_ack_notify body is no XML element");
        return;
    }
    std::vector<KOIMSMessageBoxReadAckModel> models;
    for (const XmlElement& child : root->children())
        models.push_back({static_cast<std::uint64_t>(child.attributeNumberIntValueForName("from")),
                          static_cast<std::uint64_t>(child.attributeNumberIntValueForName("type")),
                          child.attributeNumberIntValueForName("last_vid"),
                          child.attributeNumberIntValueForName("last_s_basemsgid")});
    ackModels = std::move(models);
}

KOIMSMsgUnreadRequest::KOIMSMsgUnreadRequest() {
    setCmd("msg");
    setVer(1);
}

std::shared_ptr<KOIMSPacket> KOIMSMsgUnreadRequest::toPacketWithSeq(std::uint32_t seq, std::int64_t uid) {
    auto packet = KOIMSObject::toPacketWithSeq(seq, uid);
    packet->addHeader("method", "msg_unread");
    packet->addTextContent(encodeBody());
    return packet;
}

std::string KOIMSMsgUnreadRequest::encodeBody() const {
    XmlElement sessions = XmlElement::elementWithName("sessions");
    encodeSession(sessions);
    return sessions.compactXMLString();
}

void KOIMSMsgUnreadRequest::encodeSession(XmlElement& sessions) const {
    XmlElement session = sessions.addChild("session");
    session.addAttributeWithName("chat_type", std::to_string(chat_type));
    session.addAttributeWithName("chat_id", std::to_string(chat_id));
    session.addAttributeWithName("unread_count", std::to_string(unread_count));
}

KOIMSMsgUnreadNotifyResponse::KOIMSMsgUnreadNotifyResponse(const KOIMSPacket& packet) {
    if (const auto body = packet.getTextContent()) decodeBody(*body);
}

void KOIMSMsgUnreadNotifyResponse::decodeBody(const std::string& body) {
    const auto root = XmlElement::elementFromString(body);
    if (!root) return;
    const auto sessions = root->elementsForName("session");
    if (!sessions.empty()) decodeSession(sessions.front());
}

void KOIMSMsgUnreadNotifyResponse::decodeSession(const XmlElement& session) {
    chat_id = session.attributeNumberIntValueForName("chat_id");
    chat_type = session.attributeIntValueForName("chat_type");
    unread_count = session.attributeIntValueForName("unread_count");
}

KOIMSMsgReceiptDetailRequestResponse::KOIMSMsgReceiptDetailRequestResponse(const KOIMSPacket& answer)
    : KOIMSResponseObject(answer) {
    if (ackCode() != kKOIMSSuccessCode) return;
    if (const auto text = answer.getTextContent()) decodeMsgReceiptTextContent(*text);
}

void KOIMSMsgReceiptDetailRequestResponse::decodeMsgReceiptTextContent(const std::string& text) {
    if (text.empty()) return;
    const auto root = XmlElement::elementFromString(text);
    if (!root) return;
    const auto entries = root->children();
    if (!entries.empty()) decodeUnReadUIDListFromXMLElement(entries[0]);
    if (entries.size() > 1) decodeReadListFromXMLElement(entries[1]);
}

void KOIMSMsgReceiptDetailRequestResponse::decodeUnReadUIDListFromXMLElement(const XmlElement& element) {
    const auto value = element.attributeStringValueForName("unread_uid_list");
    if (!value || value->empty()) return;
    unread_uid_list = getMsgIDsFromStringValue(*value);
}

std::vector<std::int64_t> KOIMSMsgReceiptDetailRequestResponse::getMsgIDsFromStringValue(
    std::string_view text) {
    std::vector<std::int64_t> ids;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(';', start);
        ids.push_back(KOIMSValueText::longlongValue(text.substr(start, end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return ids;
}

void KOIMSMsgReceiptDetailRequestResponse::decodeReadListFromXMLElement(const XmlElement& element) {
    std::vector<nlohmann::ordered_json> list;
    for (const XmlElement& child : element.children())
        list.push_back({{"uid", child.attributeNumberIntValueForName("uid")},
                        {"time", child.attributeNumberIntValueForName("time")}});
    read_list = std::move(list);
}

std::string KOIMSMsgReceiptAckNotifyResponse::description() const {
    return "sbaseid=" + std::to_string(s_basemsgid) + " msgid2=" + std::to_string(s_msgid2) +
           " chat_id=" + std::to_string(chat_id) + " chat_type=" + std::to_string(chat_type) +
           " msg_sender=" + std::to_string(msg_sender) + " msg_responder=" + std::to_string(receipt_from) +
           " unread_count=" + std::to_string(unread_count);
}

std::optional<std::vector<KOIMSMsgReceiptAckNotifyResponse>> KOIMSMsgReceiptAckNotifyResponse::listFromNotice(
    const KOIMSPacket& packet) {
    const auto root = stateRootOf(packet.getTextContent());
    if (!root) return std::nullopt;
    std::vector<KOIMSMsgReceiptAckNotifyResponse> list;
    const std::int64_t from = packet.getSourceI();
    const std::int64_t sbase = packet.getLonglongHeader("s_basemsgid", 0);
    for (const XmlElement& child : root->children())
        list.push_back({from, sbase, child.attributeIntValueForName("type"),
                        child.attributeNumberIntValueForName("chat_id"),
                        child.attributeNumberIntValueForName("msg_sender"),
                        child.attributeNumberIntValueForName("s_basemsgid"),
                        child.attributeNumberIntValueForName("s_msgid2"),
                        child.attributeNumberIntValueForName("unread_count")});
    return list;
}

std::optional<std::vector<KOIMSMsgDeleteRequestResult>> KOIMSMsgDeleteRequestResult::listFromAnswer(
    const KOIMSPacket& answer) {
    const auto root = stateRootOf(answer.getTextContent());
    if (!root) return std::nullopt;
    std::vector<KOIMSMsgDeleteRequestResult> list;
    for (const XmlElement& child : root->children()) {
        KOIMSMsgDeleteRequestResult entry;
        entry.type = child.attributeIntValueForName("type");
        entry.chat_id = child.attributeNumberIntValueForName("chat_id");
        entry.s_basemsgid = child.attributeNumberIntValueForName("s_basemsgid");
        entry.s_msgid2 = child.attributeNumberIntValueForName("s_msgid2");
        entry.result = child.attributeIntValueForName("result");
        list.push_back(entry);
    }
    return list;
}

std::int64_t normalisedChatId(std::int32_t type, std::int64_t chatId, std::int64_t from,
                              std::int64_t currentUser) {
    return (type == 1 || type == 4) && chatId == currentUser ? from : chatId;
}

std::vector<KOIMSMsgRemovalEntry> removalEntriesFromNotice(const XmlElement& root, std::int64_t from,
                                                           std::int64_t currentUser) {
    std::vector<KOIMSMsgRemovalEntry> list;
    for (const XmlElement& child : root.children()) {
        KOIMSMsgRemovalEntry entry;
        entry.type = child.attributeIntValueForName("type");
        entry.chat_id =
            normalisedChatId(entry.type, child.attributeNumberIntValueForName("chat_id"), from, currentUser);
        entry.s_basemsgid = child.attributeNumberIntValueForName("s_basemsgid");
        entry.s_msgid2 = child.attributeNumberIntValueForName("s_msgid2");
        list.push_back(entry);
    }
    return list;
}

}  // namespace ko
