// The send answer read from its headers.
#include "Biz/IMS/KOIMSMsgRequestResponse.h"

#include "Biz/IMS/KOIMSPacket.h"

namespace ko {

KOIMSMsgRequestResponse::KOIMSMsgRequestResponse(const KOIMSPacket& answer, bool withServerTexts)
    : KOIMSResponseObject(answer),
      m_sBasemsgid(answer.getLonglongHeader("s_basemsgid", 0)),
      m_sMsgid2(answer.getLonglongHeader("s_msgid2", 0)),
      m_unreadCount(answer.getLonglongHeader("unread_count", -1)) {
    if (!withServerTexts) return;
    setError_msg(answer.getHeader("error_msg"));
    setError_msg_en(answer.getHeader("error_msg_en"));
    m_riskHint = answer.getStringHeader("risk_hint", "");
}

}  // namespace ko
