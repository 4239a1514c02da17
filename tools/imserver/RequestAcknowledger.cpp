// The catch-all acknowledgement of the loopback IM server. It is a fallback,
// not a default: tests that want to see silence for unknown words keep it.
#include "RequestAcknowledger.h"

#include "ImServerConnection.h"
#include "ServerPackets.h"

namespace ko::imserver {

ImServer::Responder requestAcknowledger() {
    return [](ImServerConnection& connection, const ReceivedFrame& frame) {
        if (frame.header.nIsPb != 0) return;
        const std::optional<ServerRequest> request = ServerRequest::parse(frame.packet);
        if (!request || request->header.type() != kocore::IMPacketHeader::kTypeRequest) return;
        kocore::IMV1Frame::DataOptions options;
        options.logId = frame.header.logId();
        connection.sendPacket(ServerPackets::answer(*request, 200), options);
    };
}

ImServer::Responder unansweredResponder() {
    return [](ImServerConnection&, const ReceivedFrame&) {};
}

}  // namespace ko::imserver
