// ko::KOIMSMsgRequestResponse: the answer to "msg_request" and
// "tmsg_request": the server's ids of the message (every later command about
// it names it by them), its unread count and, for "msg_request", the
// server's texts and risk advice. The module does not judge `ackCode`.
//
// Thread affinity: a value built by the module and then handed on.
#pragma once

#include "Biz/IMS/KOIMSResponseObject.h"

namespace ko {

class KOIMSMsgRequestResponse : public KOIMSResponseObject {
public:
    KOIMSMsgRequestResponse() = default;
    // ackCode, s_basemsgid, s_msgid2 and unread_count from the answer's
    // headers; with `withServerTexts` also error_msg, error_msg_en and risk_hint.
    KOIMSMsgRequestResponse(const KOIMSPacket& answer, bool withServerTexts);

    std::int64_t sBasemsgid() const { return m_sBasemsgid; }
    void setSBasemsgid(std::int64_t id) { m_sBasemsgid = id; }
    std::int64_t sMsgid2() const { return m_sMsgid2; }
    void setSMsgid2(std::int64_t id) { m_sMsgid2 = id; }
    // -1 when the answer has none.
    std::int64_t unread_count() const { return m_unreadCount; }
    void setUnread_count(std::int64_t count) { m_unreadCount = count; }
    // The request's flag, copied.
    std::int64_t flag() const { return m_flag; }
    void setFlag(std::int64_t flag) { m_flag = flag; }
    const std::string& risk_hint() const { return m_riskHint; }
    void setRisk_hint(std::string hint) { m_riskHint = std::move(hint); }

private:
    std::int64_t m_sBasemsgid = 0;
    std::int64_t m_sMsgid2 = 0;
    std::int64_t m_unreadCount = -1;
    std::int64_t m_flag = 0;
    std::string m_riskHint;
};

}  // namespace ko
