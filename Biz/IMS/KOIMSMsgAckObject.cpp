// The message acknowledgement's field table and body.
#include "Biz/IMS/KOIMSMsgAckObject.h"

#include "Biz/IMS/XmlElement.h"

namespace ko {

KOIMSMsgAckObject::KOIMSMsgAckObject() {
    setCmd("msg");
    setMethod("msg_ack");
    setAck(false);
    setVer(kVersion);
    setFileds({"type", "uid", "from", "from_sub", "to", "to_sub"});
    setFiledMap({{"type", "i:chatType"},
                 {"uid", "ll:uid"},
                 {"from", "ll:uid"},
                 {"from_sub", "ll:fromSub"},
                 {"to", "ll:toUID"},
                 {"to_sub", "ll:toSub"}});
}

std::string KOIMSMsgAckObject::acksXML() const {
    XmlElement acks = XmlElement::elementWithName("acks");
    for (const std::int64_t stamp : m_msgTimestamps) {
        if (stamp <= 0) continue;
        XmlElement ack = acks.addChild("ack");
        ack.addAttributeWithName("id", std::to_string(stamp));
        ack.addAttributeWithName("s_basemsgid", std::to_string(m_sBasemsgid));
        ack.addAttributeWithName("s_msgid2", std::to_string(m_sMsgid2));
    }
    return acks.compactXMLString();
}

std::optional<KOIMSObject::PropertyValue> KOIMSMsgAckObject::valueForKey(std::string_view property) const {
    if (property == "chatType") return static_cast<std::int64_t>(m_chatType);
    if (property == "fromSub") return m_fromSub;
    if (property == "toUID") return m_toUID;
    if (property == "toSub") return m_toSub;
    if (property == "sBasemsgid") return m_sBasemsgid;
    if (property == "sMsgid2") return m_sMsgid2;
    if (property == "flag") return m_flag;
    return KOIMSObject::valueForKey(property);
}

}  // namespace ko
