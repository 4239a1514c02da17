// The "msg" responder of the loopback IM server. Requests are read with the
// core's own packet header parser, so the server accepts exactly what the
// core would convert.
#include "MsgResponder.h"

#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "ImServer.h"
#include "ImServerConnection.h"

#include <charconv>
#include <chrono>

namespace ko::imserver {

namespace {

std::optional<std::int64_t> decimal(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::int64_t systemMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

MsgResponder::MsgResponder(MillisecondClock nowMs) : m_nowMs(nowMs ? std::move(nowMs) : systemMilliseconds) {}

void MsgResponder::setSessionUser(std::int64_t uid) {
    const std::lock_guard lock(m_lock);
    m_sessionUser = uid;
}

std::int64_t MsgResponder::sessionUser() const {
    const std::lock_guard lock(m_lock);
    return m_sessionUser;
}

int MsgResponder::acceptedCount() const {
    const std::lock_guard lock(m_lock);
    return m_accepted;
}

std::optional<std::string> MsgResponder::answer(std::string_view packet) {
    kocore::IMPacketHeader request;
    unsigned consumed = 0;
    if (request.parse(packet.data(), static_cast<unsigned>(packet.size()), consumed) != 0)
        return std::nullopt;
    if (request.type() != kocore::IMPacketHeader::kTypeRequest || request.command() != "msg")
        return std::nullopt;

    const std::string method = request.getParam("method");
    kocore::IMPacketHeader reply(request.command(), kocore::IMPacketHeader::kTypeAck, request.sequence(),
                                 request.version());
    reply.setParam("method", method);
    const auto finish = [&reply](int code, const char* reason = nullptr) {
        reply.setParam("Code", code);
        if (reason) reply.setParam("error_msg_en", std::string(reason));
        std::string text;
        reply.formatToString(text);
        return text + "\r\n";
    };

    const bool isMessage = method == "msg_request" || method == "tmsg_request";
    if (!isMessage && method != "msg_ack") return finish(404, "unknown method");

    const auto uid = decimal(request.getParam("uid"));
    const auto from = decimal(request.getParam("from"));
    const auto to = decimal(request.getParam("to"));
    if (!uid || !from || !to) return finish(400, "uid, from and to are required");
    if (const auto length = decimal(request.getParam("content-length"));
        length && (*length < 0 || static_cast<std::uint64_t>(*length) > packet.size() - consumed))
        return finish(400, "body shorter than its Content-Length");

    const std::lock_guard lock(m_lock);
    if (*uid != m_sessionUser || *from != m_sessionUser)
        return finish(403, "sender is not the session's user");
    if (!isMessage) return finish(200);

    ++m_accepted;
    const std::uint32_t counter = m_counter++ & 0xFFFFFu;
    reply.setParam("s_basemsgid", (m_nowMs() << 20) | counter);
    reply.setParam("s_msgid2", ++m_msgid2);
    reply.setParam("unread_count", ++m_unread[*to]);
    return finish(200);
}

void MsgResponder::install(ImServer& server, std::shared_ptr<MsgResponder> responder) {
    server.setResponder("msg", [responder](ImServerConnection& connection, const ReceivedFrame& frame) {
        if (const auto reply = responder->answer(frame.packet)) connection.sendPacket(*reply);
    });
}

}  // namespace ko::imserver
