// The received-message fillers and their log texts.
#include "Biz/IMS/KOIMSMsgNotifyObject.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "platform/Utf16.h"

#include <cinttypes>
#include <cstdio>
#include <limits>

namespace ko {

namespace {

constexpr std::size_t kNotifyDebugBodyUnits = 200;

// Milliseconds to microseconds, held at the ends of the range instead of overflowing.
std::int64_t notifyMicrosecondsOf(std::int64_t ms) {
    std::int64_t us = 0;
    if (!__builtin_mul_overflow(ms, 1000, &us)) return us;
    return ms < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// The flag headers keep the low 8 bits of their number ("1" true, "256" false).
bool notifyLowByteFlag(const KOIMSPacket& packet, std::string_view name) {
    return (packet.getLonglongHeader(name, 0) & 0xff) != 0;
}

}  // namespace

KOIMSMsgNotifyObject::KOIMSMsgNotifyObject() {
    setAckCode(-1);
}

void KOIMSMsgNotifyObject::fill(const KOIMSPacket& packet, Filler filler) {
    setAckCode(packet.getResponseCode());
    m_chatType = packet.getIntHeader("type", 0);
    m_toUID = packet.getLonglongHeader("to", 0);
    m_fromUID = packet.getLonglongHeader("from", 0);
    m_zantoUid = packet.getStringHeader("zantoid", "");
    m_fromSub = packet.getLonglongHeader("from_sub", 0);
    m_time = notifyMicrosecondsOf(packet.getLonglongHeader("time", 0));
    m_baseMsgID = packet.getLonglongHeader("basemsgid", 0);
    m_msgID = packet.getLonglongHeader("msgid", 0);
    m_subID = packet.getLonglongHeader("subid", 0);
    m_nextSubID = packet.getLonglongHeader("nextsubid", 0);
    m_sBasemsgid = packet.getLonglongHeader("s_basemsgid", 0);
    m_sMsgid = packet.getLonglongHeader("s_msgid", 0);
    m_sMsgid2 = packet.getLonglongHeader("s_msgid2", 0);
    if (filler == Filler::kSync) m_taskId = packet.getLonglongHeader("taskid", 0);
    m_mid = packet.getLonglongHeader("mid", 0);
    if (filler == Filler::kOffline) m_unReceived = packet.getIntHeader("unreceived", 0);
    m_lastMId = packet.getLonglongHeader("last_mid", 0);
    m_waitack = packet.getIntHeader("waitack", -1);
    m_sysSess = packet.getHeader("sys_sess");
    m_isCancel = notifyLowByteFlag(packet, "is_cancel");
    m_isAtAll = notifyLowByteFlag(packet, "at_all");
    if (filler != Filler::kTemporary) m_followUids = packet.getStringHeader("follow_uids", "");
    m_flag = packet.getLonglongHeader("flag", 0);
    if (filler == Filler::kNotify || filler == Filler::kSync)
        m_atUids = packet.getStringHeader("at_uids", "");
    m_unreadCount = packet.getLonglongHeader("unread_count", -1);
    m_body = packet.getTextContent();
}

std::string KOIMSMsgNotifyObject::description() const {
    char line[256];
    std::snprintf(line, sizeof line,
                  "ackcode=%d chatType=%d to=%" PRId64 " from=%" PRId64 " sbasemsgid=%" PRId64
                  " sMsgid2=%" PRId64 " ctime=%" PRId64,
                  ackCode(), m_chatType, m_toUID, m_fromUID, m_sBasemsgid, m_sMsgid2, m_time);
    return line;
}

std::string KOIMSMsgNotifyObject::debugDescription() const {
    char head[256];
    std::snprintf(head, sizeof head,
                  "ackcode=%d chatType=%d to=%" PRId64 " from=%" PRId64 " sbasemsgid=%" PRId64
                  " sMsgid2=%" PRId64 " body=",
                  ackCode(), m_chatType, m_toUID, m_fromUID, m_sBasemsgid, m_sMsgid2);
    std::string text = head;
    text += m_body ? std::string(utf16Prefix(*m_body, kNotifyDebugBodyUnits)) : std::string("(null)");
    text += " ctime=" + std::to_string(m_time);
    return text;
}

void KOIMSTMsgNotifyObject::fillTemporary(const KOIMSPacket& packet) {
    fill(packet, Filler::kTemporary);
    m_verifyCode = packet.getHeader("v_code");
    m_verifyTime = packet.getHeader("v_time");
    m_verifyPeriod = packet.getHeader("v_period");
    m_verifyURL = packet.getHeader("v_url");
}

}  // namespace ko
