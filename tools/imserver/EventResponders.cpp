// The loopback server's event, app-center and device answers.
#include "EventResponders.h"

#include "ImServer.h"
#include "ImServerConnection.h"

#include <pugixml.hpp>

namespace ko::imserver {

namespace {

std::optional<ServerRequest> eventRespondersRequest(std::string_view packet, const char* command,
                                                    const char* other = nullptr) {
    auto request = ServerRequest::parse(std::string(packet));
    if (!request || request->header.type() != kocore::IMPacketHeader::kTypeRequest) return std::nullopt;
    const auto& word = request->header.command();
    if (word != command && (!other || word != other)) return std::nullopt;
    return request;
}

}  // namespace

void EventResponder::setCode(int code) {
    std::lock_guard lock(m_lock);
    m_code = code;
}

void EventResponder::setStatusBody(std::string body) {
    std::lock_guard lock(m_lock);
    m_statusBody = std::move(body);
}

std::vector<EventResponder::Request> EventResponder::requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

std::optional<std::string> EventResponder::answer(std::string_view packet, bool publicAccount) {
    const auto request = eventRespondersRequest(packet, "event", "appcenter");
    if (!request) return std::nullopt;
    Request record{request->header.command(), request->method(), {}, request->body, publicAccount};
    for (const auto& [name, value] : request->header.params()) record.headers.push_back(name + ":" + value);
    std::lock_guard lock(m_lock);
    m_requests.push_back(std::move(record));
    const bool status = request->method() == "get_latest_appcenters";
    return ServerPackets::answer(*request, m_code, {}, status ? m_statusBody : std::string());
}

std::string EventResponder::notice(const std::string& command, const std::string& method,
                                   const ServerPackets::Params& params, const std::string& body) {
    return ServerPackets::notification(command, "1.0", method, params, body);
}

void EventResponder::install(ImServer& server, std::shared_ptr<EventResponder> responder) {
    const auto respond = [responder](ImServerConnection& connection, const ReceivedFrame& frame) {
        const bool publicAccount = frame.header.messageType() == kocore::IMV1Header::kTypePublicAccountData;
        const auto reply = responder->answer(frame.packet, publicAccount);
        if (!reply) return;
        kocore::IMV1Frame::DataOptions options;
        if (publicAccount) options.destination = kocore::MDT_PUBLIC_ACCOUNT;
        connection.sendPacket(*reply, options);
    };
    server.setResponder("event", respond);
    server.setResponder("appcenter", respond);
}

void DeviceResponder::setMode(Mode mode, int refuseCode) {
    std::lock_guard lock(m_lock);
    m_mode = mode;
    m_refuseCode = refuseCode;
}

void DeviceResponder::setNoticeAttributes(ServerPackets::Attributes attributes) {
    std::lock_guard lock(m_lock);
    m_attributes = std::move(attributes);
}

std::vector<std::string> DeviceResponder::funcSeqs() const {
    std::lock_guard lock(m_lock);
    return m_funcSeqs;
}

std::optional<DeviceResponder::Outcome> DeviceResponder::answer(std::string_view packet) {
    const auto request = eventRespondersRequest(packet, "device");
    if (!request) return std::nullopt;
    pugi::xml_document document;
    const bool readable = document.load_string(request->body.c_str());
    const pugi::xml_node device = readable ? document.document_element() : pugi::xml_node();
    const std::string funcSeq = device.attribute("func_seq").value();
    std::lock_guard lock(m_lock);
    m_funcSeqs.push_back(funcSeq);
    if (m_mode == Mode::kSilent) return Outcome{};
    if (m_mode == Mode::kRefuse) return Outcome{ServerPackets::answer(*request, m_refuseCode), std::nullopt};
    Outcome outcome{ServerPackets::answer(*request, 200), std::nullopt};
    // A box request names no func_seq: only device events get a terminal's answer.
    if (funcSeq.empty()) return outcome;
    ServerPackets::Attributes attributes = {{"type", device.attribute("type").value()},
                                            {"func_id", device.attribute("func_id").value()},
                                            {"func_seq", funcSeq}};
    attributes.insert(attributes.end(), m_attributes.begin(), m_attributes.end());
    outcome.notice = ServerPackets::notification("device", "3.0", "event_notify",
                                                 {{"auth_token", request->param("auth_token")}},
                                                 ServerPackets::element("device", attributes));
    return outcome;
}

void DeviceResponder::install(ImServer& server, std::shared_ptr<DeviceResponder> responder) {
    server.setResponder("device", [responder](ImServerConnection& connection, const ReceivedFrame& frame) {
        const auto outcome = responder->answer(frame.packet);
        if (!outcome) return;
        if (outcome->answer) connection.sendPacket(*outcome->answer);
        if (outcome->notice) connection.sendPacket(*outcome->notice);
    });
}

}  // namespace ko::imserver
