// ko::KOIMSMsgAckObject: the acknowledgement of received messages, sent as
// "msg_ack" (version 1.3). Headers after "method" and "from_platform": type,
// uid, from, from_sub, to (the sender of the acknowledged messages), to_sub.
// The body, written by the message module, is an "acks" element with one
// "ack" child per time stamp above 0 (attributes id, s_basemsgid, s_msgid2).
//
// Thread affinity: a value built and used by one thread at a time.
#pragma once

#include "Biz/IMS/KOIMSObject.h"

#include <vector>

namespace ko {

class KOIMSMsgAckObject : public KOIMSObject {
public:
    static constexpr std::uint32_t kVersion = 0x30001;  // "1.3"

    KOIMSMsgAckObject();

    // The "acks" body: compact XML of one "ack" per time stamp above 0.
    std::string acksXML() const;

    std::int32_t chatType() const { return m_chatType; }
    void setChatType(std::int32_t chatType) { m_chatType = chatType; }
    std::int64_t fromSub() const { return m_fromSub; }
    void setFromSub(std::int64_t sub) { m_fromSub = sub; }
    std::int64_t toUID() const { return m_toUID; }
    void setToUID(std::int64_t uid) { m_toUID = uid; }
    std::int64_t toSub() const { return m_toSub; }
    void setToSub(std::int64_t sub) { m_toSub = sub; }
    const std::vector<std::int64_t>& msgTimestamps() const { return m_msgTimestamps; }
    void setMsgTimestamps(std::vector<std::int64_t> stamps) { m_msgTimestamps = std::move(stamps); }
    std::int64_t sBasemsgid() const { return m_sBasemsgid; }
    void setSBasemsgid(std::int64_t id) { m_sBasemsgid = id; }
    std::int64_t sMsgid2() const { return m_sMsgid2; }
    void setSMsgid2(std::int64_t id) { m_sMsgid2 = id; }
    // Not sent.
    std::int64_t flag() const { return m_flag; }
    void setFlag(std::int64_t flag) { m_flag = flag; }

protected:
    std::optional<PropertyValue> valueForKey(std::string_view property) const override;

private:
    std::int32_t m_chatType = 0;
    std::int64_t m_fromSub = 0;
    std::int64_t m_toUID = 0;
    std::int64_t m_toSub = 0;
    std::vector<std::int64_t> m_msgTimestamps;
    std::int64_t m_sBasemsgid = 0;
    std::int64_t m_sMsgid2 = 0;
    std::int64_t m_flag = 0;
};

}  // namespace ko
