// The chat message request's field table.
#include "Biz/IMS/KOIMSMsgRequestObject.h"

namespace ko {

KOIMSMsgRequestObject::KOIMSMsgRequestObject() {
    setCmd("msg");
    setMethod("msg_request");
    setAck(false);
    setVer(kVersion);
    setFileds({"type", "uid", "from", "to", "time", "basemsgid", "msgid", "subid", "nextsubid"});
    setFiledMap({{"type", "i:chatType"},
                 {"uid", "ll:uid"},
                 {"from", "ll:uid"},
                 {"to", "ll:toUID"},
                 {"time", "ll:time"},
                 {"basemsgid", "ll:baseMsgID"},
                 {"msgid", "ll:msgID"},
                 {"subid", "ll:subID"},
                 {"nextsubid", "ll:nextSubID"},
                 {"body", "s:body"}});
}

std::optional<KOIMSObject::PropertyValue> KOIMSMsgRequestObject::valueForKey(
    std::string_view property) const {
    if (property == "chatType") return static_cast<std::int64_t>(m_chatType);
    if (property == "toUID") return m_toUID;
    if (property == "time") return m_time;
    if (property == "baseMsgID") return m_baseMsgID;
    if (property == "msgID") return m_msgID;
    if (property == "subID") return m_subID;
    if (property == "nextSubID") return m_nextSubID;
    if (property == "flag") return m_flag;
    if (property == "atUids") return m_atUids;
    if (property == "atAll") return m_atAll;
    if (property == "body") return m_body;
    return KOIMSObject::valueForKey(property);
}

}  // namespace ko
