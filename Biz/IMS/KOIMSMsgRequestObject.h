// ko::KOIMSMsgRequestObject: one chat message (one part of a split message)
// to send as "msg_request" (command "msg", version 1.5).
//
// Headers in wire order after "method" and "from_platform": type, uid, from,
// to, time, basemsgid, msgid, subid, nextsubid, every one written (0 too);
// the body is the message XML. The message module appends "at_uids",
// "at_all" (each only when not empty) and "flag" after the body's lines.
//
// Chat types the module tests: 1 one-to-one, 4 temporary session, 7 public
// account (sent over the public-account link).
//
// Thread affinity: a value built and used by one thread at a time.
#pragma once

#include "Biz/IMS/KOIMSObject.h"

namespace ko {

class KOIMSMsgRequestObject : public KOIMSObject {
public:
    static constexpr std::uint32_t kVersion = 0x50001;  // "1.5"
    static constexpr std::int32_t kChatTypeTempSession = 4;
    static constexpr std::int32_t kChatTypePublicAccount = 7;

    KOIMSMsgRequestObject();

    std::int32_t chatType() const { return m_chatType; }
    void setChatType(std::int32_t chatType) { m_chatType = chatType; }
    std::int64_t toUID() const { return m_toUID; }
    void setToUID(std::int64_t uid) { m_toUID = uid; }
    // Milliseconds since 1970.
    std::int64_t time() const { return m_time; }
    void setTime(std::int64_t time) { m_time = time; }
    std::int64_t baseMsgID() const { return m_baseMsgID; }
    void setBaseMsgID(std::int64_t id) { m_baseMsgID = id; }
    std::int64_t msgID() const { return m_msgID; }
    void setMsgID(std::int64_t id) { m_msgID = id; }
    std::int64_t subID() const { return m_subID; }
    void setSubID(std::int64_t id) { m_subID = id; }
    std::int64_t nextSubID() const { return m_nextSubID; }
    void setNextSubID(std::int64_t id) { m_nextSubID = id; }
    // 2 when the message asks for a receipt, else 0.
    std::int64_t flag() const { return m_flag; }
    void setFlag(std::int64_t flag) { m_flag = flag; }
    // Decimal ids of the mentioned users joined with ",", or empty.
    const std::string& atUids() const { return m_atUids; }
    void setAtUids(std::string uids) { m_atUids = std::move(uids); }
    // "1" when everybody is mentioned, else empty.
    const std::string& atAll() const { return m_atAll; }
    void setAtAll(std::string atAll) { m_atAll = std::move(atAll); }
    const std::string& body() const { return m_body; }
    void setBody(std::string body) { m_body = std::move(body); }

protected:
    std::optional<PropertyValue> valueForKey(std::string_view property) const override;

private:
    std::int32_t m_chatType = 0;
    std::int64_t m_toUID = 0;
    std::int64_t m_time = 0;
    std::int64_t m_baseMsgID = 0;
    std::int64_t m_msgID = 0;
    std::int64_t m_subID = 0;
    std::int64_t m_nextSubID = 0;
    std::int64_t m_flag = 0;
    std::string m_atUids;
    std::string m_atAll;
    std::string m_body;
};

}  // namespace ko
