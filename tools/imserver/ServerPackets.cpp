// Reading the client's requests and writing the server's answers and
// notifications. Requests are read with the core's own header parser, so the
// server accepts exactly what the client's packet layer would; header values
// given by a test or an operator lose any line break, which would otherwise
// start a header line of its own.
#include "ServerPackets.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

namespace ko::imserver {
namespace {

std::string oneLine(std::string value) {
    value.erase(std::remove_if(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n'; }),
                value.end());
    return value;
}

std::string write(kocore::IMPacketHeader header, const ServerPackets::Params& params,
                  const std::string& body) {
    for (const auto& [name, value] : params) header.setParam(oneLine(name), oneLine(value));
    if (!body.empty()) {
        header.setParam("content-length", std::to_string(body.size()));
        header.setParam("content-type", "text");
    }
    std::string text;
    header.formatToString(text);
    text += "\r\n";
    text += body;
    return text;
}

std::string xmlText(const pugi::xml_document& doc) {
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

}  // namespace

std::optional<ServerRequest> ServerRequest::parse(const std::string& packet) {
    ServerRequest request;
    unsigned consumed = 0;
    if (packet.size() > UINT32_MAX ||
        request.header.parse(packet.data(), static_cast<unsigned>(packet.size()), consumed) != 0)
        return std::nullopt;
    request.body = packet.substr(consumed);
    return request;
}

namespace ServerPackets {

std::string answer(const ServerRequest& request, int code, const Params& params, const std::string& body) {
    kocore::IMPacketHeader header(request.header.command(), kocore::IMPacketHeader::kTypeAck,
                                  request.header.sequence(), request.header.version());
    if (!request.method().empty()) header.setParam("method", request.method());
    header.setParam("code", std::to_string(code));
    return write(std::move(header), params, body);
}

std::string notification(const std::string& command, const std::string& version, const std::string& method,
                         const Params& params, const std::string& body) {
    kocore::IMPacketHeader header(oneLine(command), kocore::IMPacketHeader::kTypeNotify, 0, oneLine(version));
    header.setParam("method", oneLine(method));
    return write(std::move(header), params, body);
}

std::string kickout(const std::string& reason, const std::string& fromPlat, const std::string& clearAcc) {
    return notification("login", "1.0", "kickout",
                        {{"reason", reason}, {"from_plat", fromPlat}, {"clear_acc", clearAcc}});
}

std::string userQuery(uint32_t seq, const std::string& key) {
    ServerRequest request;
    request.header = kocore::IMPacketHeader("user", kocore::IMPacketHeader::kTypeRequest, seq, "1.0");
    request.header.setParam("method", "query");
    pugi::xml_document doc;
    doc.append_child("user").append_child("account").append_attribute("key").set_value(key.c_str());
    return answer(request, 200, {}, xmlText(doc));
}

std::string element(const std::string& name, const Attributes& attributes) {
    return element(name, attributes, {});
}

std::string element(const std::string& name, const Attributes& attributes, const std::string& inner) {
    pugi::xml_document doc;
    pugi::xml_node node = doc.append_child(name.c_str());
    for (const auto& [attribute, value] : attributes)
        node.append_attribute(attribute.c_str()).set_value(value.c_str());
    if (!inner.empty())
        node.append_buffer(inner.data(), inner.size(), pugi::parse_default | pugi::parse_fragment);
    return xmlText(doc);
}

std::string batchNotify(const std::vector<std::string>& entries) {
    std::string body;
    for (const std::string& entry : entries) {
        const auto n = static_cast<uint32_t>(entry.size());
        for (int i = 0; i < 4; ++i) body += static_cast<char>((n >> (8 * i)) & 0xFF);
        body += entry;
    }
    kocore::IMPacketHeader header("user", kocore::IMPacketHeader::kTypeNotify, 0, "1.0");
    header.setParam("method", "batch_notify");
    header.setParam("content-length", std::to_string(body.size()));
    std::string text;
    header.formatToString(text);
    return text + "\r\n" + body;
}

}  // namespace ServerPackets
}  // namespace ko::imserver
