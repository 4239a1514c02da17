// Readers of the event and app-center records.
#include "Biz/IMS/KOIMSEventRecords.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/XmlElement.h"

namespace ko {

namespace {

std::optional<XmlElement> eventRecordsBodyRoot(const KOIMSPacket& packet) {
    const auto text = packet.getTextContent();
    if (!text || text->empty()) return std::nullopt;
    return XmlElement::elementFromString(*text);
}

// The headers every event reader shares; `ids` adds "basemsgid" and "mid".
void eventRecordsHeaders(const KOIMSPacket& packet, KOIMSEventFields& fields, bool ids) {
    fields.chatType = packet.getIntHeader("type", 0);
    fields.toUID = packet.getLonglongHeader("to", 0);
    fields.fromUID = packet.getLonglongHeader("from", 0);
    if (ids) {
        fields.baseMsgID = packet.getLonglongHeader("basemsgid", 0);
        fields.mid = packet.getLonglongHeader("mid", 0);
    }
    fields.time = packet.getLonglongHeader("time", 0) * 1000;
}

// The body: the issued command (only its two known words), the notify
// record's "corp_auth", then source, type and key.
void eventRecordsBody(const KOIMSPacket& packet, KOIMSEventFields& fields, bool command, bool corpAuth) {
    const auto root = eventRecordsBodyRoot(packet);
    if (!root) return;
    if (command) {
        if (const auto issue = root->elementForName("issue_command")) {
            const auto word = issue->attributeStringValueForName("command");
            const auto params = issue->elementForName("params");
            const XmlElement none;
            const XmlElement& p = params ? *params : none;
            if (word == "set_log_level") {
                fields.log_level = p.attributeStringValueForName("log_level");
                fields.duration = p.attributeStringValueForName("duration");
            } else if (word == "upload_log") {
                fields.b_tstamp = p.attributeStringValueForName("b_tstamp");
                fields.e_tstamp = p.attributeStringValueForName("e_tstamp");
                fields.dst_url = p.attributeStringValueForName("dst_url");
            }
            if (word == "set_log_level" || word == "upload_log") {
                fields.trace_id = issue->attributeStringValueForName("trace_id");
                fields.command = word;
                fields.plat = issue->attributeStringValueForName("plat");
            }
        }
    }
    if (corpAuth) {
        if (const auto auth = root->elementForName("corp_auth")) {
            fields.msg = auth->attributeStringValueForName("msg");
            fields.plat = auth->attributeStringValueForName("plat");
        }
    }
    fields.source = root->attributeStringValueForName("source");
    fields.type = root->attributeStringValueForName("type");
    fields.key = root->attributeStringValueForName("key");
}

}  // namespace

void KOIMSEventEventObject::updateEventEventFromPacket(const KOIMSPacket& packet) {
    eventRecordsHeaders(packet, fields, false);
    eventRecordsBody(packet, fields, false, false);
}

void KOIMSEventRequestObject::updateEventRequestFromPacket(const KOIMSPacket& packet) {
    eventRecordsHeaders(packet, fields, true);
    eventRecordsBody(packet, fields, true, false);
}

void KOIMSEventNotifyObject::updateEventNotifyFromPacket(const KOIMSPacket& packet) {
    eventRecordsHeaders(packet, fields, true);
    eventRecordsBody(packet, fields, true, true);
}

KOIMSRobotNotifyItem KOIMSRobotNotifyItem::initWithXMLElement(const XmlElement* element) {
    KOIMSRobotNotifyItem item;
    if (!element || element->isNull()) return item;
    item.type = element->attributeIntValueForName("type");
    item.op_uid = element->attributelonglongValueForName("op_uid", 0);
    item.op_name = element->attributeStringValueForName("op_name");
    item.gid = element->attributelonglongValueForName("gid", 0);
    item.chat_type = element->attributeIntValueForName("chat_type");
    item.corp_id = element->attributelonglongValueForName("corp_id", 0);
    item.robot_im_id = element->attributelonglongValueForName("robot_im_id", 0);
    item.robot_name = element->attributeStringValueForName("robot_name");
    item.agent_id = element->attributelonglongValueForName("agent_id", 0);
    item.app_agent_id = element->attributelonglongValueForName("app_agent_id", 0);
    item.agent_name = element->attributeStringValueForName("agent_name");
    return item;
}

void KOIMSSessionEventNotifyObject::updateSessionEventFromPacket(const KOIMSPacket& packet) {
    chatType = packet.getIntHeader("type", 0);
    toUID = packet.getLonglongHeader("to", 0);
    fromUID = packet.getLonglongHeader("from", 0);
    basemsgid = packet.getLonglongHeader("s_basemsgid", 0);
    last_mid = packet.getLonglongHeader("last_mid", 0);
    const auto root = eventRecordsBodyRoot(packet);
    if (!root) return;
    source = root->attributeStringValueForName("source");
    type = root->attributeStringValueForName("type");
    key = root->attributeStringValueForName("key");
    if (type == "robot_notify") {
        const auto child = root->elementForName("robot_notify");
        robotNotify = std::make_shared<KOIMSRobotNotifyItem>(
            KOIMSRobotNotifyItem::initWithXMLElement(child ? &*child : nullptr));
    }
}

void KOIMSEventAppCenterObjects::updateEventNotifyFromPacket(const KOIMSPacket& packet) {
    const auto root = eventRecordsBodyRoot(packet);
    if (!root) return;
    for (const auto& child : root->elementsForName("notify")) {
        KOIMSEventAppCenterObject entry;
        entry.appID = child.attributelonglongValueForName("appid", 0);
        entry.corpID = child.attributelonglongValueForName("corpid", 0);
        entry.lastUpdate = child.attributelonglongValueForName("last_update", 0);
        AppCenters.push_back(entry);
    }
}

void KOIMSEventAppCenterReadAckObjects::updateEventNotifyFromPacket(const KOIMSPacket& packet) {
    const auto root = eventRecordsBodyRoot(packet);
    if (!root) return;
    for (const auto& child : root->elementsForName("ack")) {
        KOIMSEventAppCenterReadAckObject entry;
        entry.from = child.attributelonglongValueForName("from", 0);
        entry.to = child.attributelonglongValueForName("to", 0);
        entry.corpID = child.attributelonglongValueForName("corpid", 0);
        entry.lastRead = child.attributelonglongValueForName("last_read", 0);
        entry.gid = child.attributelonglongValueForName("gid", 0);
        entry.unread_count = child.attributelonglongValueForName("unread_count", 0);
        entry.groupcontact_last_read = child.attributelonglongValueForName("groupcontact_last_read", 0);
        entry.groupcontact_unread_count = child.attributelonglongValueForName("groupcontact_unread_count", 0);
        AppCenters.push_back(entry);
    }
}

std::vector<std::shared_ptr<KoIMSAppCenterAppStatus>> KoIMSAppCenterAppStatus::listFromRoot(
    const XmlElement& root) {
    std::vector<std::shared_ptr<KoIMSAppCenterAppStatus>> list;
    for (const auto& child : root.children()) {
        auto status = std::make_shared<KoIMSAppCenterAppStatus>();
        status->appid = child.attributelonglongValueForName("appid", 0);
        status->corpid = child.attributelonglongValueForName("corpid", 0);
        status->lastRead = child.attributelonglongValueForName("last_read", 0);
        status->lastUpdate = child.attributelonglongValueForName("last_update", 0);
        status->unreadCount = child.attributelonglongValueForName("unread_count", 0);
        if (status->appid != 0) list.push_back(std::move(status));
    }
    return list;
}

}  // namespace ko
