// ko::KOIMSEventModule: the protocol module of the command words "event"
// (events between the user and a public account: read receipts, page and menu
// events, commands the server issues) and "appcenter" (the app center's read
// positions and unread counts). One instance serves both words.
//
// Requests are version 1.0 with the client's next sequence number and the
// default time-out. Chat type 7 sends an event over the public-account link.
// Notices become events for the server session manager: the three event
// notices only for chat type 7, the two app-center notices always.
//
// Thread affinity: sendEventEvent, sendReadAck and appCenterQueryAppStatus
// return at once and send from the worker pool; sendEventRequest sends on the
// caller's thread. Completions run where the client completes. Handlers run
// on the client's inbound queue. The module keeps no state.
#pragma once

#include "Biz/IMS/KOIMSMoudle.h"

#include <functional>
#include <memory>

namespace ko {

class KOIMSEventEventObject;
class KOIMSEventRequestObject;
class KOIMSEventAppCenterReadAckObjects;
class KOIMSResponseObject;

class KOIMSEventModule : public KOIMSMoudle {
public:
    static constexpr const char* kCommand = "event";
    static constexpr const char* kAppCenterCommand = "appcenter";
    // The answer body of the status query that could not be read.
    static constexpr const char* kStatusParseFailure = "appCenterAppStatusAckWithResult parse xml failed.";

    using StatusResult =
        std::function<void(const std::shared_ptr<KOIMSResponseObject>& response, const Error& error)>;

    explicit KOIMSEventModule(std::weak_ptr<IKOIMSClient> client);

    // The completion (optional everywhere) gets the client's pair unchanged.
    void sendEventEventWithObj(std::shared_ptr<const KOIMSEventEventObject> obj, KOIMSPacketCallback result);
    void sendEventRequestWithObj(const KOIMSEventRequestObject& obj, KOIMSPacketCallback result);
    void sendReadAckWithObj(std::shared_ptr<const KOIMSEventAppCenterReadAckObjects> obj,
                            KOIMSPacketCallback result);
    // The answer's statuses (appid not 0) as data; an unreadable body sets
    // the response's error ("com.zanto.ko.server", -1) with the code kept.
    void appCenterQueryAppStatusWithResult(StatusResult result);

    // The packets as they are sent (exposed for the peer and the tests).
    static std::shared_ptr<KOIMSPacket> eventPacket(const KOIMSEventEventObject& obj, std::uint32_t seq,
                                                    std::int64_t uid);
    static std::shared_ptr<KOIMSPacket> eventRequestPacket(const KOIMSEventRequestObject& obj,
                                                           std::uint32_t seq, std::int64_t uid);
    static std::shared_ptr<KOIMSPacket> readAckPacket(const KOIMSEventAppCenterReadAckObjects& obj,
                                                      std::uint32_t seq);
    static std::shared_ptr<KOIMSPacket> statusQueryPacket(std::uint32_t seq);
    // The completion of the status query from the client's pair.
    static std::shared_ptr<KOIMSResponseObject> statusResponse(const KOIMSPacket& answer, Error& parseError);

private:
    void event_request(const std::shared_ptr<KOIMSPacket>& packet) const;
    void event_notify(const std::shared_ptr<KOIMSPacket>& packet) const;
    void session_event_notify(const std::shared_ptr<KOIMSPacket>& packet) const;
    void appcenter_notify(const std::shared_ptr<KOIMSPacket>& packet) const;
    void appcenter_read_ack_notify(const std::shared_ptr<KOIMSPacket>& packet) const;
};

}  // namespace ko
