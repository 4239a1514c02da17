// MsgResponder: the loopback IM server's answers to the "msg" command.
//
//   msg_request, tmsg_request  Code:200 with s_basemsgid ((server ms << 20) |
//                              a 20-bit counter), s_msgid2 and unread_count
//   msg_ack                    Code:200
//   any other method           Code:404
//
// A request whose "uid" or "from" is not the session's user is refused with
// Code:403 (400 when either is missing or the body is shorter than its
// Content-Length); such a request is not counted. The answer is an
// acknowledgement (kind A) with the request's command, version, sequence
// number and "method".
//
// It answers packet texts, so tests can ask it in memory (`answer`) or
// install it on a running ImServer.
//
// Thread affinity: every member is safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ko::imserver {

class ImServer;

class MsgResponder {
public:
    // Milliseconds since 1970 of the server's clock.
    using MillisecondClock = std::function<std::int64_t()>;

    explicit MsgResponder(MillisecondClock nowMs = {});

    // The user the session logged in as; requests of anybody else are refused.
    void setSessionUser(std::int64_t uid);
    std::int64_t sessionUser() const;

    // The answer to one request packet of "msg"; nothing for a packet that is
    // no request of that command or whose command line cannot be read.
    std::optional<std::string> answer(std::string_view packet);

    // Messages accepted so far.
    int acceptedCount() const;

    // Makes `responder` the server's "msg" responder.
    static void install(ImServer& server, std::shared_ptr<MsgResponder> responder);

private:
    MillisecondClock m_nowMs;
    mutable std::mutex m_lock;  // guards the members below
    std::int64_t m_sessionUser = 0;
    std::uint32_t m_counter = 0;
    std::int64_t m_msgid2 = 0;
    int m_accepted = 0;
    std::map<std::int64_t, std::int64_t> m_unread;  // per addressee
};

}  // namespace ko::imserver
