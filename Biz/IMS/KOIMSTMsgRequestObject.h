// ko::KOIMSTMsgRequestObject: a message in a temporary session, sent as
// "tmsg_request" (version 1.4) with the verification the server asked for.
// Its headers are those of the chat message request followed by "v_url",
// "v_time", "v_period" and "v_code" (each left out when empty); the caller
// sets chat type 4. Mentions are never sent for this command.
//
// Thread affinity: a value built and used by one thread at a time.
#pragma once

#include "Biz/IMS/KOIMSMsgRequestObject.h"

namespace ko {

class KOIMSTMsgRequestObject : public KOIMSMsgRequestObject {
public:
    static constexpr std::uint32_t kVersion = 0x40001;  // "1.4"

    KOIMSTMsgRequestObject();

    const std::string& verifyURL() const { return m_verifyURL; }
    void setVerifyURL(std::string url) { m_verifyURL = std::move(url); }
    const std::string& verifyTime() const { return m_verifyTime; }
    void setVerifyTime(std::string time) { m_verifyTime = std::move(time); }
    const std::string& verifyPeriod() const { return m_verifyPeriod; }
    void setVerifyPeriod(std::string period) { m_verifyPeriod = std::move(period); }
    const std::string& verifyCode() const { return m_verifyCode; }
    void setVerifyCode(std::string code) { m_verifyCode = std::move(code); }

protected:
    std::optional<PropertyValue> valueForKey(std::string_view property) const override;

private:
    std::string m_verifyURL;
    std::string m_verifyTime;
    std::string m_verifyPeriod;
    std::string m_verifyCode;
};

}  // namespace ko
