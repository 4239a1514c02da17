// ko::KOIMSMsgNotifyObject: one received chat message, filled from the
// headers of a "msg" notification or of a packet embedded in an offline or
// history answer. Every header is read without regard to case; a missing or
// unreadable one leaves the field's default. `time` is kept in microseconds
// (the header carries milliseconds).
//
// Which fillers read which headers:
//   fillFromNotify   "msg_notify" and "tmsg_request": all but "taskid",
//                    "unreceived"; "tmsg_request" also skips "at_uids" and
//                    "follow_uids"
//   fillFromSync     "msg_sync": as "msg_notify" plus "taskid"
//   updateMsgNotifyFromOffliePacket  embedded packets: all but "taskid" and
//                    "at_uids", plus "unreceived"
//
// ko::KOIMSTMsgNotifyObject adds the verification texts of a temporary
// session ("v_code", "v_time", "v_period", "v_url").
//
// Thread affinity: a value built by one thread and then handed on.
#pragma once

#include "Biz/IMS/KOIMSResponseObject.h"

#include <cstdint>
#include <optional>
#include <string>

namespace ko {

class KOIMSMsgNotifyObject : public KOIMSResponseObject {
public:
    enum class Filler { kNotify, kSync, kTemporary, kOffline };

    KOIMSMsgNotifyObject();

    // Reads the headers of `filler` from the packet, in field order, the body last.
    void fill(const KOIMSPacket& packet, Filler filler);
    // The filler for embedded packets; sends nothing.
    void updateMsgNotifyFromOffliePacket(const KOIMSPacket& packet) { fill(packet, Filler::kOffline); }

    // One line without the message content (what the log shows for offline pages).
    std::string description() const;
    // The same with the body, cut to its first 200 characters.
    std::string debugDescription() const;

    std::int32_t chatType() const { return m_chatType; }
    void setChatType(std::int32_t v) { m_chatType = v; }
    std::int64_t toUID() const { return m_toUID; }
    void setToUID(std::int64_t v) { m_toUID = v; }
    std::int64_t fromUID() const { return m_fromUID; }
    void setFromUID(std::int64_t v) { m_fromUID = v; }
    const std::string& zantoUid() const { return m_zantoUid; }
    void setZantoUid(std::string v) { m_zantoUid = std::move(v); }
    std::int64_t fromSub() const { return m_fromSub; }
    void setFromSub(std::int64_t v) { m_fromSub = v; }
    // Microseconds since 1970.
    std::int64_t time() const { return m_time; }
    void setTime(std::int64_t v) { m_time = v; }
    std::int64_t baseMsgID() const { return m_baseMsgID; }
    void setBaseMsgID(std::int64_t v) { m_baseMsgID = v; }
    std::int64_t msgID() const { return m_msgID; }
    void setMsgID(std::int64_t v) { m_msgID = v; }
    std::int64_t subID() const { return m_subID; }
    void setSubID(std::int64_t v) { m_subID = v; }
    std::int64_t nextSubID() const { return m_nextSubID; }
    void setNextSubID(std::int64_t v) { m_nextSubID = v; }
    std::int64_t sBasemsgid() const { return m_sBasemsgid; }
    void setSBasemsgid(std::int64_t v) { m_sBasemsgid = v; }
    std::int64_t sMsgid() const { return m_sMsgid; }
    void setSMsgid(std::int64_t v) { m_sMsgid = v; }
    std::int64_t sMsgid2() const { return m_sMsgid2; }
    void setSMsgid2(std::int64_t v) { m_sMsgid2 = v; }
    std::int64_t taskId() const { return m_taskId; }
    void setTaskId(std::int64_t v) { m_taskId = v; }
    std::int64_t mid() const { return m_mid; }
    void setMid(std::int64_t v) { m_mid = v; }
    std::int64_t unReceived() const { return m_unReceived; }
    void setUnReceived(std::int64_t v) { m_unReceived = v; }
    std::int64_t lastMId() const { return m_lastMId; }
    void setLastMId(std::int64_t v) { m_lastMId = v; }
    // -1 when the server sent none.
    std::int32_t waitack() const { return m_waitack; }
    void setWaitack(std::int32_t v) { m_waitack = v; }
    const std::optional<std::string>& sysSess() const { return m_sysSess; }
    void setSysSess(std::optional<std::string> v) { m_sysSess = std::move(v); }
    const std::optional<std::string>& body() const { return m_body; }
    void setBody(std::optional<std::string> v) { m_body = std::move(v); }
    bool isCancel() const { return m_isCancel; }
    void setIsCancel(bool v) { m_isCancel = v; }
    bool isAtAll() const { return m_isAtAll; }
    void setIsAtAll(bool v) { m_isAtAll = v; }
    const std::string& followUids() const { return m_followUids; }
    void setFollowUids(std::string v) { m_followUids = std::move(v); }
    std::int64_t flag() const { return m_flag; }
    void setFlag(std::int64_t v) { m_flag = v; }
    const std::string& atUids() const { return m_atUids; }
    void setAtUids(std::string v) { m_atUids = std::move(v); }
    // -1 when the server sent none.
    std::int64_t unread_count() const { return m_unreadCount; }
    void setUnread_count(std::int64_t v) { m_unreadCount = v; }

private:
    std::int32_t m_chatType = 0;
    std::int64_t m_toUID = 0;
    std::int64_t m_fromUID = 0;
    std::string m_zantoUid;
    std::int64_t m_fromSub = 0;
    std::int64_t m_time = 0;
    std::int64_t m_baseMsgID = 0;
    std::int64_t m_msgID = 0;
    std::int64_t m_subID = 0;
    std::int64_t m_nextSubID = 0;
    std::int64_t m_sBasemsgid = 0;
    std::int64_t m_sMsgid = 0;
    std::int64_t m_sMsgid2 = 0;
    std::int64_t m_taskId = 0;
    std::int64_t m_mid = 0;
    std::int64_t m_unReceived = 0;
    std::int64_t m_lastMId = 0;
    std::int32_t m_waitack = -1;
    std::optional<std::string> m_sysSess;
    std::optional<std::string> m_body;
    bool m_isCancel = false;
    bool m_isAtAll = false;
    std::string m_followUids;
    std::int64_t m_flag = 0;
    std::string m_atUids;
    std::int64_t m_unreadCount = -1;
};

class KOIMSTMsgNotifyObject : public KOIMSMsgNotifyObject {
public:
    // The common headers of a temporary-session message and the four verify texts.
    void fillTemporary(const KOIMSPacket& packet);

    const std::optional<std::string>& verifyCode() const { return m_verifyCode; }
    void setVerifyCode(std::optional<std::string> v) { m_verifyCode = std::move(v); }
    const std::optional<std::string>& verifyTime() const { return m_verifyTime; }
    void setVerifyTime(std::optional<std::string> v) { m_verifyTime = std::move(v); }
    const std::optional<std::string>& verifyPeriod() const { return m_verifyPeriod; }
    void setVerifyPeriod(std::optional<std::string> v) { m_verifyPeriod = std::move(v); }
    const std::optional<std::string>& verifyURL() const { return m_verifyURL; }
    void setVerifyURL(std::optional<std::string> v) { m_verifyURL = std::move(v); }

private:
    std::optional<std::string> m_verifyCode;
    std::optional<std::string> m_verifyTime;
    std::optional<std::string> m_verifyPeriod;
    std::optional<std::string> m_verifyURL;
};

}  // namespace ko
