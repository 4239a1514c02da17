// Whole-envelope conversion and nested packets.
//
// A nested envelope converts through the same handler table as a received
// one, and its handler may meet another nested packet in turn. Each level
// grows the text by its Base64 form, so the nesting is bounded: a thread-local
// depth counts the levels on the current thread (conversions never hop
// threads), and a level past kMaxNestedDepth or a text past kMaxNestedBytes
// yields the empty text, which is what a failed nested packet yields anyway;
// the outer packet is still produced.
#include "IMProtocol/receive/Pb2Xml.h"

#include "IMProtocol/receive/Pb2XmppEnvelope.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "util/Base64Code.h"

#include <climits>

namespace kocore {
namespace {

thread_local int t_nestedDepth = 0;

// Counts one nesting level for its lifetime.
class NestedLevel {
public:
    NestedLevel() { ++t_nestedDepth; }
    ~NestedLevel() { --t_nestedDepth; }
    NestedLevel(const NestedLevel&) = delete;
    NestedLevel& operator=(const NestedLevel&) = delete;

    bool tooDeep() const { return t_nestedDepth > kMaxNestedDepth; }
};

}  // namespace

int convert_envelope(const ZTIMProtocol& envelope, std::string& out, int& handlerResult) {
    handlerResult = 0;
    const Pb2XmppHandler handler = get_pb2xmpp_handler(envelope);
    if (!handler) return kPb2XmlNoHandler;
    IMPacketHeader header;
    std::string body;
    handlerResult = handler(envelope, header, body);
    if (handlerResult != 0) return kPb2XmlHandlerFailed;
    std::string packet;
    packet.reserve(body.size() + 256);  // the header lines rarely need more
    header.formatToString(packet);
    packet.append("\r\n").append(body);
    out = std::move(packet);
    return kPb2XmlOk;
}

int pb2xml(const char* bytes, uint32_t len, std::string& out) {
    if (len > static_cast<uint32_t>(INT_MAX)) return kPb2XmlNotAnEnvelope;
    const EnvelopePtr envelope = parse_envelope(bytes, static_cast<int>(len));
    if (!envelope) return kPb2XmlNotAnEnvelope;
    int handlerResult = 0;
    return convert_envelope(*envelope, out, handlerResult);
}

std::string bytes_to_protocol(std::string_view bytes) {
    if (bytes.empty()) return {};
    const NestedLevel level;
    if (level.tooDeep()) return {};
    const std::string_view payload = bytes.substr(0, bytes.size() - 1);
    if (payload.size() > kMaxNestedBytes) return {};
    const bool isEnvelope = (static_cast<unsigned char>(bytes.back()) & 1) != 0;
    if (!isEnvelope) return std::string(payload);
    std::string text;
    if (pb2xml(payload.data(), static_cast<uint32_t>(payload.size()), text) != kPb2XmlOk) return {};
    if (text.size() > kMaxNestedBytes) return {};
    return text;
}

std::string bytes_to_base64_protocol(std::string_view bytes) {
    const std::string text = bytes_to_protocol(bytes);
    // Base64 grows by a third, plus a line feed per 71 characters.
    if (text.empty() || text.size() / 3 * 4 > kMaxNestedBytes) return {};
    Base64Code coder;
    int length = static_cast<int>(text.size());
    const char* encoded = coder.Base64Encode(text.data(), length);
    if (!encoded || static_cast<std::size_t>(length) > kMaxNestedBytes) return {};
    return std::string(encoded, static_cast<std::size_t>(length));
}

}  // namespace kocore
