// The "user" request models and the packets of the three that write their own.
#include "Biz/IMS/KoIMSUserRequests.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/XmlElement.h"

namespace ko {

std::shared_ptr<KOIMSPacket> koIMSUserPacket(std::string_view cmd, std::uint32_t ver, std::string_view method,
                                             std::uint32_t seq, std::int64_t uid) {
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(cmd, seq, false, ver);
    packet->addHeader("method", method);
    packet->addLonglongHeader("uid", uid);
    return packet;
}

std::string koIMSStatusText(std::int32_t status, const std::string& statusRemark) {
    std::string text = std::to_string(status);
    if (!statusRemark.empty()) text += ";" + statusRemark;
    return text;
}

void KoIMSUserSetRequest::setStatus(std::int32_t status, const std::string& statusRemark) {
    addDictItem("status", koIMSStatusText(status, statusRemark));
}

namespace {

void koUserRequestsInit(KOIMSObject& object, const char* method, std::uint32_t ver) {
    object.setCmd("user");
    object.setAck(false);
    object.setMethod(method);
    object.setVer(ver);
}

// The packet of a self-writing model: its own command line, "method", "uid", the body.
std::shared_ptr<KOIMSPacket> koUserRequestsPacket(KOIMSObject& object, std::uint32_t seq, std::int64_t uid,
                                                  const XmlElement& body) {
    object.setUid(uid);
    auto packet = std::make_shared<KOIMSPacket>();
    packet->addCmdLine(object.cmd(), seq, object.ack(), object.ver());
    packet->addHeader("method", object.method());
    packet->addLonglongHeader("uid", object.uid());
    packet->addTextContent(body.compactXMLString());
    return packet;
}

}  // namespace

KoIMSUserQueryRequest::KoIMSUserQueryRequest() {
    koUserRequestsInit(*this, "query", 3);
}

std::shared_ptr<KOIMSPacket> KoIMSUserQueryRequest::toPacketWithSeq(std::uint32_t seq, std::int64_t uid) {
    std::string fields;
    for (std::size_t i = 0; i < m_queryFields.size(); ++i) {
        if (i > 0) fields += ';';
        fields += m_queryFields[i];
    }
    if (m_queryFields.empty()) fields = kDefaultFields;
    auto query = XmlElement::elementWithName("query");
    query.addAttributeWithName("fields", fields);
    return koUserRequestsPacket(*this, seq, uid, query);
}

KoIMSUserSetAbilityRequest::KoIMSUserSetAbilityRequest() {
    koUserRequestsInit(*this, "set_ability", 1);
}

std::shared_ptr<KOIMSPacket> KoIMSUserSetAbilityRequest::toPacketWithSeq(std::uint32_t seq,
                                                                         std::int64_t uid) {
    auto root = XmlElement::elementWithName("ability_set");
    auto ability = root.addChild("ability");
    if (m_group) ability.addAttributeWithName("group", *m_group ? "1" : "0");
    if (m_publicAccount) ability.addAttributeWithName("public_account", *m_publicAccount ? "1" : "0");
    if (m_time > 0) ability.addAttributeWithName("time", std::to_string(m_time / 1000));
    return koUserRequestsPacket(*this, seq, uid, root);
}

KoIMSUserSetDeviceRequest::KoIMSUserSetDeviceRequest() {
    koUserRequestsInit(*this, "set_device", 1);
}

std::shared_ptr<KOIMSPacket> KoIMSUserSetDeviceRequest::toPacketWithSeq(std::uint32_t seq, std::int64_t uid) {
    auto device = XmlElement::elementWithName("device");
    device.addAttributeWithName("id", m_deviceID);
    device.addAttributeWithName("type", m_type);
    if (m_activeTime > 0) device.addAttributeWithName("active_time", std::to_string(m_activeTime / 1000));
    if (m_cancel != kNoCancel) device.addAttributeWithName("cancel", std::to_string(m_cancel));
    return koUserRequestsPacket(*this, seq, uid, device);
}

}  // namespace ko
