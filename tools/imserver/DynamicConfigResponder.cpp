// The dynamic configuration answer of the loopback IM server. A request
// envelope must parse completely and name the config family's request; a
// text request must parse and be a request of that method. Anything else is
// left for other responders or silence.
#include "DynamicConfigResponder.h"

#include "ImServerConnection.h"
#include "ServerPackets.h"

#include <optional>

namespace ko::imserver {
namespace {

struct ConfigRequest {
    uint32_t seq = 0;
    std::string version;
};

std::optional<ConfigRequest> readRequest(const ReceivedFrame& frame) {
    if (frame.header.nIsPb != 0) {
        ZTIMProtocol envelope;
        if (!envelope.ParseFromString(frame.packet) || envelope.family_type() != ZTIMProtocol::CONFIG ||
            envelope.family_config().method_type() != FamilyConfig::GET_DYNAMIC_CONFIG_REQ)
            return std::nullopt;
        return ConfigRequest{envelope.seq_id(), envelope.version()};
    }
    const std::optional<ServerRequest> request = ServerRequest::parse(frame.packet);
    if (!request || request->header.command() != "config" ||
        request->header.type() != kocore::IMPacketHeader::kTypeRequest ||
        request->method() != "get_dynamic_config")
        return std::nullopt;
    return ConfigRequest{request->header.sequence(), request->header.version()};
}

}  // namespace

ImServer::Responder dynamicConfigResponder(std::string ctag,
                                           FamilyConfig::GetDynamicConfigAck::Config config) {
    return [ctag = std::move(ctag), config = std::move(config)](ImServerConnection& connection,
                                                                const ReceivedFrame& frame) {
        const std::optional<ConfigRequest> request = readRequest(frame);
        if (!request) return;
        ZTIMProtocol answer;
        answer.set_family_type(ZTIMProtocol::CONFIG);
        answer.set_seq_id(request->seq);
        answer.set_version(request->version);
        FamilyConfig& family = *answer.mutable_family_config();
        family.set_method_type(FamilyConfig::GET_DYNAMIC_CONFIG_ACK);
        FamilyConfig::GetDynamicConfigAck& ack = *family.mutable_get_dynamic_config_ack();
        ack.mutable_header()->set_code(200);
        ack.mutable_header()->set_ctag(ctag);
        *ack.mutable_config() = config;
        kocore::IMV1Frame::DataOptions options;
        options.isPb = true;
        options.logId = frame.header.logId();
        connection.sendPacket(answer.SerializeAsString(), options);
    };
}

}  // namespace ko::imserver
