// The records of the "event" and "appcenter" commands: what the client sends
// to a public account or the app center and what it reads from their notices.
//
// Readers fill the header fields from the packet's headers (a missing header
// gives 0) and the body fields from the XML body's root element, whatever its
// name; a body that is missing or no XML leaves the body fields as they were.
// The app-center readers append, so reading one packet twice doubles the list.
//
//     event_request / event_notify headers: type, to, from, basemsgid, mid, time (seconds)
//     <event source="pachat" type="seen" key="1,2,3">
//       <issue_command trace_id="t" command="upload_log" plat="4">
//         <params b_tstamp="..." e_tstamp="..." dst_url="..."/>
//       </issue_command>
//       <corp_auth msg="..." plat="..."/>        (event_notify only)
//     </event>
//
// Thread affinity: plain values, built on one thread and then handed on.
#pragma once

#include "Biz/IMS/KOIMSObject.h"
#include "Biz/IMS/KOIMSResponseObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class KOIMSPacket;
class XmlElement;

// The public-account chat type.
inline constexpr std::int32_t kKOIMSPublicAccountChatType = 7;

// What the request and the notify record share. Texts are nothing when the
// packet did not carry them.
class KOIMSEventObject {
public:
    virtual ~KOIMSEventObject() = default;
    virtual std::int64_t toUID() const = 0;
    virtual std::int64_t fromUID() const = 0;
    virtual std::int64_t time() const = 0;
    virtual std::int64_t baseMsgID() const = 0;
    virtual std::int64_t mid() const = 0;
    virtual std::int32_t chatType() const = 0;
    virtual const std::optional<std::string>& source() const = 0;
    virtual const std::optional<std::string>& type() const = 0;
    virtual const std::optional<std::string>& key() const = 0;
    virtual const std::optional<std::string>& command() const = 0;
    virtual const std::optional<std::string>& trace_id() const = 0;
    virtual const std::optional<std::string>& plat() const = 0;
    virtual const std::optional<std::string>& log_level() const = 0;
    virtual const std::optional<std::string>& duration() const = 0;
    virtual const std::optional<std::string>& b_tstamp() const = 0;
    virtual const std::optional<std::string>& e_tstamp() const = 0;
    virtual const std::optional<std::string>& dst_url() const = 0;
    // Only the notify record carries an authorisation text; the request answers nothing.
    virtual const std::optional<std::string>& msg() const = 0;
};

// The fields of an event as the readers and writers see them.
struct KOIMSEventFields {
    std::int32_t chatType = 0;
    std::int64_t toUID = 0, fromUID = 0, time = 0, baseMsgID = 0, s_baseMsgID = 0, mid = 0;
    std::optional<std::string> source, type, key, sourceFrom;
    std::optional<std::string> command, trace_id, plat, log_level, duration, b_tstamp, e_tstamp, dst_url;
    std::optional<std::string> msg;
};

// The outgoing "event" (and what a received one says).
class KOIMSEventEventObject : public KOIMSResponseObject {
public:
    KOIMSEventFields fields;
    // "type", "to", "from", "time" x 1000; source, type and key from the body.
    void updateEventEventFromPacket(const KOIMSPacket& packet);
};

// The shared event interface over a record's fields.
class KOIMSEventFieldsRecord : public KOIMSEventObject {
public:
    KOIMSEventFields fields;

    std::int64_t toUID() const override { return fields.toUID; }
    std::int64_t fromUID() const override { return fields.fromUID; }
    std::int64_t time() const override { return fields.time; }
    std::int64_t baseMsgID() const override { return fields.baseMsgID; }
    std::int64_t mid() const override { return fields.mid; }
    std::int32_t chatType() const override { return fields.chatType; }
    const std::optional<std::string>& source() const override { return fields.source; }
    const std::optional<std::string>& type() const override { return fields.type; }
    const std::optional<std::string>& key() const override { return fields.key; }
    const std::optional<std::string>& command() const override { return fields.command; }
    const std::optional<std::string>& trace_id() const override { return fields.trace_id; }
    const std::optional<std::string>& plat() const override { return fields.plat; }
    const std::optional<std::string>& log_level() const override { return fields.log_level; }
    const std::optional<std::string>& duration() const override { return fields.duration; }
    const std::optional<std::string>& b_tstamp() const override { return fields.b_tstamp; }
    const std::optional<std::string>& e_tstamp() const override { return fields.e_tstamp; }
    const std::optional<std::string>& dst_url() const override { return fields.dst_url; }
    const std::optional<std::string>& msg() const override { return fields.msg; }
};

// The outgoing "event_request" and the received notice of that name. Its
// reader never fills msg, so a request answers nothing for it.
class KOIMSEventRequestObject : public KOIMSResponseObject, public KOIMSEventFieldsRecord {
public:
    // Headers plus "basemsgid" and "mid"; the body with its issued command.
    void updateEventRequestFromPacket(const KOIMSPacket& packet);
};

// A received "event_notify": as the request, plus "corp_auth" (msg, plat).
class KOIMSEventNotifyObject : public KOIMSObject, public KOIMSEventFieldsRecord {
public:
    void updateEventNotifyFromPacket(const KOIMSPacket& packet);
};

// The robot change a session event of type "robot_notify" carries.
struct KOIMSRobotNotifyItem {
    std::int64_t type = 0, op_uid = 0, gid = 0, corp_id = 0, robot_im_id = 0, app_agent_id = 0, agent_id = 0;
    std::int32_t chat_type = 0;
    std::optional<std::string> op_name, robot_name, agent_name;

    // A null element gives an item with zero ids and no names.
    static KOIMSRobotNotifyItem initWithXMLElement(const XmlElement* element);
};

// A received "session_event_notify".
class KOIMSSessionEventNotifyObject : public KOIMSResponseObject {
public:
    std::int32_t chatType = 0;
    std::int64_t toUID = 0, fromUID = 0, basemsgid = 0, last_mid = 0;
    std::optional<std::string> source, type, key;
    std::shared_ptr<KOIMSRobotNotifyItem> robotNotify;

    // Headers "type", "to", "from", "s_basemsgid", "last_mid"; the body's
    // source, type and key, and the robot item when type is "robot_notify".
    void updateSessionEventFromPacket(const KOIMSPacket& packet);
};

// --- App center ------------------------------------------------------------------

// One changed application of an "appcenter_notify".
struct KOIMSEventAppCenterObject {
    std::int64_t appID = 0, corpID = 0, lastUpdate = 0;
};

class KOIMSEventAppCenterObjects : public KOIMSObject {
public:
    std::vector<KOIMSEventAppCenterObject> AppCenters;
    // Appends one entry per "notify" child of the body's root.
    void updateEventNotifyFromPacket(const KOIMSPacket& packet);
};

// One read acknowledgement. An outgoing unread_count below 0 reports no count;
// gid 0 means no group application.
struct KOIMSEventAppCenterReadAckObject {
    std::int64_t from = 0, to = 0, corpID = 0, lastRead = 0, gid = 0, unread_count = 0;
    std::int64_t groupcontact_last_read = 0, groupcontact_unread_count = 0;
};

class KOIMSEventAppCenterReadAckObjects : public KOIMSObject {
public:
    std::vector<KOIMSEventAppCenterReadAckObject> AppCenters;
    // Appends one entry per "ack" child of the body's root.
    void updateEventNotifyFromPacket(const KOIMSPacket& packet);
};

// One application's status in the answer to get_latest_appcenters.
class KoIMSAppCenterAppStatus : public KOIMSResponseObject {
public:
    std::int64_t appid = 0, corpid = 0, lastRead = 0, lastUpdate = 0, unreadCount = 0;
    // Every child of the answer's root with an "appid" other than 0, in order.
    static std::vector<std::shared_ptr<KoIMSAppCenterAppStatus>> listFromRoot(const XmlElement& root);
};

}  // namespace ko
