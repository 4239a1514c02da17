// The loopback server's "file" answers and the notices it forwards.
#include "FileResponder.h"

#include "ImServer.h"
#include "ImServerConnection.h"
#include "ServerPackets.h"

namespace ko::imserver {

std::optional<FileResponder::Outcome> FileResponder::answer(std::string_view packet) {
    const auto request = ServerRequest::parse(std::string(packet));
    if (!request || request->header.command() != "file" ||
        request->header.type() != kocore::IMPacketHeader::kTypeRequest)
        return std::nullopt;
    const auto& method = request->method();
    {
        std::lock_guard lock(m_lock);
        m_methods.push_back(method);
    }
    ServerPackets::Params params = {{"from", request->param("from")}, {"to", request->param("to")}};
    if (method == "send_ack") {
        params["type"] = request->param("type");
    } else if (method == "cancel") {
        params["fid"] = request->param("fid");
    } else if (method != "send") {
        return Outcome{ServerPackets::answer(*request, 400), {}, std::nullopt};
    }
    return Outcome{ServerPackets::answer(*request, 200), request->param("to"),
                   ServerPackets::notification("file", "3.0", method + "_notify", params, request->body)};
}

std::vector<std::string> FileResponder::methods() const {
    std::lock_guard lock(m_lock);
    return m_methods;
}

void FileResponder::install(ImServer& server, std::shared_ptr<FileResponder> responder) {
    server.setResponder("file", [responder](ImServerConnection& connection, const ReceivedFrame& frame) {
        const auto outcome = responder->answer(frame.packet);
        if (!outcome) return;
        connection.sendPacket(outcome->answer);
        if (outcome->notice && !outcome->receiver.empty())
            connection.server().sendToUser(outcome->receiver, *outcome->notice);
    });
}

}  // namespace ko::imserver
