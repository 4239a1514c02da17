// The loopback IM server's answers to the "event", "appcenter" and "device"
// commands, and the notices it pushes for them.
//
//   event, appcenter  -> code (scripted, 200 by default); get_latest_appcenters
//                        also carries the scripted status body
//   device            -> code 200, then an "event_notify" to the same connection
//                        naming the request's "func_seq" (scripted: a refusing
//                        code instead, or no answer at all)
//
// Answers go back over the link the request came on. Every request is recorded.
//
//   auto events = std::make_shared<EventResponder>();
//   EventResponder::install(server, events);
//   server.push(EventResponder::notice("event", "event_notify", {{"type", "7"}}, "<event/>"));
//
// Thread affinity: every member is safe from any thread; the installed
// responders run on the connection's strand.
#pragma once

#include "ServerPackets.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko::imserver {

class ImServer;

class EventResponder {
public:
    struct Request {
        std::string command;
        std::string method;
        std::vector<std::string> headers;  // "name:value", in name order
        std::string body;
        bool publicAccount = false;
    };
    // The code of every acknowledgement (200 unless set).
    void setCode(int code);
    // The body of the get_latest_appcenters answer (none unless set).
    void setStatusBody(std::string body);
    std::vector<Request> requests() const;

    // The answer to one "event" or "appcenter" request; nothing for another
    // command or an unreadable packet.
    std::optional<std::string> answer(std::string_view packet, bool publicAccount = false);
    // A pushed notice of `command` (version 1.0) with `params` and `body`.
    static std::string notice(const std::string& command, const std::string& method,
                              const ServerPackets::Params& params = {}, const std::string& body = {});

    static void install(ImServer& server, std::shared_ptr<EventResponder> responder);

private:
    mutable std::mutex m_lock;  // guards the members below
    int m_code = 200;
    std::string m_statusBody;
    std::vector<Request> m_requests;
};

class DeviceResponder {
public:
    enum class Mode { kAnswer, kRefuse, kSilent };
    struct Outcome {
        std::optional<std::string> answer;  // the acknowledgement
        std::optional<std::string> notice;  // the terminal's answer, to the same connection
    };
    void setMode(Mode mode, int refuseCode = 15001);
    // The attributes the terminal's answer adds after type, func_id and func_seq.
    void setNoticeAttributes(ServerPackets::Attributes attributes);
    // The "func_seq" of every device request, in order.
    std::vector<std::string> funcSeqs() const;

    std::optional<Outcome> answer(std::string_view packet);
    static void install(ImServer& server, std::shared_ptr<DeviceResponder> responder);

private:
    mutable std::mutex m_lock;  // guards the members below
    Mode m_mode = Mode::kAnswer;
    int m_refuseCode = 15001;
    ServerPackets::Attributes m_attributes = {{"res_code", "200"}};
    std::vector<std::string> m_funcSeqs;
};

}  // namespace ko::imserver
