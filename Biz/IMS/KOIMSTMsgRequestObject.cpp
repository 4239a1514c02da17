// The temporary-session message request: the chat message's table plus the
// four verify headers.
#include "Biz/IMS/KOIMSTMsgRequestObject.h"

namespace ko {

KOIMSTMsgRequestObject::KOIMSTMsgRequestObject() {
    setMethod("tmsg_request");
    setVer(kVersion);
    auto fileds = this->fileds();
    for (const char* name : {"v_url", "v_time", "v_period", "v_code"}) fileds.emplace_back(name);
    setFileds(std::move(fileds));
    auto map = filedMap();
    map["v_url"] = "s:verifyURL";
    map["v_time"] = "s:verifyTime";
    map["v_period"] = "s:verifyPeriod";
    map["v_code"] = "s:verifyCode";
    setFiledMap(std::move(map));
}

std::optional<KOIMSObject::PropertyValue> KOIMSTMsgRequestObject::valueForKey(
    std::string_view property) const {
    if (property == "verifyURL") return m_verifyURL;
    if (property == "verifyTime") return m_verifyTime;
    if (property == "verifyPeriod") return m_verifyPeriod;
    if (property == "verifyCode") return m_verifyCode;
    return KOIMSMsgRequestObject::valueForKey(property);
}

}  // namespace ko
