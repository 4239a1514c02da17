// The dynamic configuration answer of the loopback IM server. A request
// envelope must parse completely and name the config family's request; a
// text request must parse and be a request of that method. Anything else is
// left for other responders or silence. The answer takes the form of the
// request: envelope for envelope, text for text.
#include "DynamicConfigResponder.h"

#include "ImServerConnection.h"
#include "ServerPackets.h"

#include <optional>

namespace ko::imserver {
namespace {

struct ConfigRequest {
    std::optional<ServerRequest> text;  // none: it came as an envelope
    uint32_t seq = 0;
    std::string version;
    std::string ctag;
};

std::optional<ConfigRequest> readRequest(const ReceivedFrame& frame) {
    if (frame.header.nIsPb != 0) {
        ZTIMProtocol envelope;
        if (!envelope.ParseFromString(frame.packet) || envelope.family_type() != ZTIMProtocol::CONFIG ||
            envelope.family_config().method_type() != FamilyConfig::GET_DYNAMIC_CONFIG_REQ)
            return std::nullopt;
        return ConfigRequest{std::nullopt, envelope.seq_id(), envelope.version(),
                             envelope.family_config().get_dynamic_config_req().header().ctag()};
    }
    std::optional<ServerRequest> request = ServerRequest::parse(frame.packet);
    if (!request || request->header.command() != "config" ||
        request->header.type() != kocore::IMPacketHeader::kTypeRequest ||
        request->method() != "get_dynamic_config")
        return std::nullopt;
    const uint32_t seq = request->header.sequence();
    std::string version = request->header.version();
    std::string ctag = request->param("ctag");
    return ConfigRequest{std::move(request), seq, std::move(version), std::move(ctag)};
}

std::string envelopeAnswer(const ConfigRequest& request, const DynamicConfigAnswer& script) {
    ZTIMProtocol answer;
    answer.set_family_type(ZTIMProtocol::CONFIG);
    answer.set_seq_id(request.seq);
    answer.set_version(request.version);
    FamilyConfig& family = *answer.mutable_family_config();
    family.set_method_type(FamilyConfig::GET_DYNAMIC_CONFIG_ACK);
    FamilyConfig::GetDynamicConfigAck& ack = *family.mutable_get_dynamic_config_ack();
    ack.mutable_header()->set_code(static_cast<uint32_t>(script.code));
    if (!script.ctag.empty()) ack.mutable_header()->set_ctag(script.ctag);
    *ack.mutable_config() = script.config;
    return answer.SerializeAsString();
}

}  // namespace

void DynamicConfigScript::set(DynamicConfigAnswer answer) {
    std::lock_guard lock(m_lock);
    m_answer = std::move(answer);
}

DynamicConfigAnswer DynamicConfigScript::answer() const {
    std::lock_guard lock(m_lock);
    return m_answer;
}

std::vector<std::string> DynamicConfigScript::requestTags() const {
    std::lock_guard lock(m_lock);
    return m_requestTags;
}

void DynamicConfigScript::recordRequest(std::string tag) {
    std::lock_guard lock(m_lock);
    m_requestTags.push_back(std::move(tag));
}

ImServer::Responder dynamicConfigResponder(std::shared_ptr<DynamicConfigScript> script) {
    return [script = std::move(script)](ImServerConnection& connection, const ReceivedFrame& frame) {
        const std::optional<ConfigRequest> request = readRequest(frame);
        if (!request) return;
        script->recordRequest(request->ctag);
        const DynamicConfigAnswer answer = script->answer();
        kocore::IMV1Frame::DataOptions options;
        options.logId = frame.header.logId();
        if (!request->text) {
            options.isPb = true;
            connection.sendPacket(envelopeAnswer(*request, answer), options);
            return;
        }
        ServerPackets::Params params;
        if (!answer.ctag.empty()) params["ctag"] = answer.ctag;
        connection.sendPacket(ServerPackets::answer(*request->text, answer.code, params, answer.textBody),
                              options);
    };
}

ImServer::Responder dynamicConfigResponder(std::string ctag,
                                           FamilyConfig::GetDynamicConfigAck::Config config) {
    auto script = std::make_shared<DynamicConfigScript>();
    DynamicConfigAnswer answer;
    answer.ctag = std::move(ctag);
    answer.textBody.clear();
    answer.config = std::move(config);
    script->set(std::move(answer));
    return dynamicConfigResponder(std::move(script));
}

}  // namespace ko::imserver
