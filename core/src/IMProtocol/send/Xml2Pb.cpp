// The nested entry: one complete text packet to envelope bytes, for handlers
// whose packets embed other packets. It mirrors the send path's entry without
// its configuration switches, and reports failures as codes instead of logs:
// a nested packet that does not convert is carried as its text, which is no
// failure of the outer packet.
//
// The body length comes from the nested packet's own "content-length" and is
// cut to the bytes that really follow its header, so no handler reads past the
// nested packet whatever that parameter claims.
#include "IMProtocol/send/Xml2Pb.h"

#include "IMProtocol/send/Xmpp2PbEnvelope.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/send/Xmpp2PbUtil.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "util/Base64Code.h"

#include <climits>
#include <cstdint>

namespace kocore {
namespace {

bool isWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

int xml2pb(const char* packet, int len, std::string& out, bool check) {
    IMPacketHeader header;
    unsigned consumed = 0;
    if (!packet || len <= 0 || header.parse(packet, static_cast<unsigned>(len), consumed) != 0) return -1;

    std::string kind;
    IMPacketHeader::formatType(header.type(), kind);
    const Xmpp2PbHandler handler = get_xmpp2pb_handler(header.command(), header.getParam("method"), kind);
    if (!handler) return -2;

    const char* body = packet + consumed;
    int remaining = len - static_cast<int>(consumed);
    int bodyLen =
        header.hasParam("content-length") ? string_to_value<int32_t>(header.getParam("content-length")) : 0;
    if (bodyLen > remaining) bodyLen = remaining;
    while (remaining > 0 && remaining > bodyLen && isWhiteSpace(*body)) {
        ++body;
        --remaining;
    }

    EnvelopePtr envelope = new_envelope();
    const int ret = handler(header, bodyLen == 0 ? nullptr : body, bodyLen, *envelope, check);
    if (ret == kXmpp2PbNegativeLength) return -1;
    if (ret != kXmpp2PbOk) return -3;
    return serialize_envelope(*envelope, out) ? 0 : -5;
}

std::string protocol_to_bytes(std::string_view text) {
    if (text.empty()) return {};
    std::string bytes;
    if (text.size() <= static_cast<std::size_t>(INT_MAX) &&
        xml2pb(text.data(), static_cast<int>(text.size()), bytes, true) == 0) {
        bytes.push_back(kNestedEnvelopeFlag);
        return bytes;
    }
    bytes.assign(text);
    bytes.push_back(kNestedTextFlag);
    return bytes;
}

std::string base64_protocol_to_bytes(const std::string& text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return {};
    Base64Code coder;
    int length = static_cast<int>(text.size());
    const unsigned char* decoded = coder.Base64Decode(text.c_str(), length);
    if (!decoded || length <= 0) return {};
    return protocol_to_bytes(
        std::string_view(reinterpret_cast<const char*>(decoded), static_cast<std::size_t>(length)));
}

}  // namespace kocore
