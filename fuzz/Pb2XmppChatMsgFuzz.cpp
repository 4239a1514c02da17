// The chat message conversions on arbitrary message contents: the first byte
// picks the notice, the sync notice or the request, the rest are the bytes of
// that message, wrapped here into an envelope and converted by the receive
// entry with the built handlers. A conversion must yield a first line, header
// lines that each hold a ':' and no line break inside, the empty line, and a
// body whose length "content-length" states; a refusal leaves the output as
// it was. The bytes are also read as a nested packet.
#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/receive/Pb2Xml.h"
#include "fuzz/FuzzTarget.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void appendVarint(std::string& out, std::size_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// Message type 5, 7 or 8 of the message family, in family field 6, 8 or 9.
std::string chatEnvelope(unsigned selector, std::string_view message) {
    static constexpr int kMethods[] = {8, 7, 5};
    const int method = kMethods[selector % 3];
    std::string family = {0x08, static_cast<char>(method), static_cast<char>((method + 1) << 3 | 2)};
    appendVarint(family, message.size());
    family.append(message);
    std::string envelope = {0x08, 0x09, 0x62};  // family type MSG, family message
    appendVarint(envelope, family.size());
    return envelope + family;
}

void checkPacket(const std::string& text) {
    const std::size_t end = text.find("\r\n\r\n");
    if (text.rfind("msg ", 0) != 0 || end == std::string::npos) std::abort();
    std::size_t line = text.find("\r\n") + 2;
    std::string length;
    while (line < end + 2) {
        const std::size_t next = text.find("\r\n", line);
        const std::string_view header(text.data() + line, next - line);
        const std::size_t colon = header.find(':');
        if (colon == std::string_view::npos || header.find_first_of("\r\n") != std::string_view::npos)
            std::abort();
        if (header.substr(0, colon) == "content-length") length = std::string(header.substr(colon + 1));
        line = next + 2;
    }
    const std::string body = text.substr(end + 4);
    if (length != (body.empty() ? "" : std::to_string(body.size()))) std::abort();
}

}  // namespace

KO_FUZZ_TARGET(Pb2XmppChatMsg) {
    if (size == 0 || size > INT_MAX / 2) return 0;
    const std::string envelope =
        chatEnvelope(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::string untouched = "untouched";
    std::string text = untouched;
    if (kocore::ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(envelope.data()),
                               static_cast<int>(envelope.size()), text)) {
        checkPacket(text);
    } else if (text != untouched) {
        std::abort();
    }
    const std::string nested = kocore::bytes_to_protocol(envelope + "\x01");
    if (nested != (text == untouched ? std::string() : text)) std::abort();
    return 0;
}
