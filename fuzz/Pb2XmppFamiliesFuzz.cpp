// The receive path's conversion entry on envelopes of every row of the
// handler table: the first input byte picks the row, the rest is read as the
// bytes of its family message, whose method type is then set to the row's.
// A conversion must yield a whole packet that opens with the row's command
// word and is at most a fixed multiple of the input long; a refusal leaves the
// output as it was. Nothing may crash, leak or read beyond the bytes.
#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "fuzz/FuzzTarget.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Every element of a body costs at least two input bytes (a tag and a
// length) and prints to at most a few dozen bytes with its indentation and
// escapes; headers add a bounded amount.
constexpr std::size_t kMaxGrowth = 64;
constexpr std::size_t kMaxOverhead = 4096;

void putVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>(value | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// An envelope on the wire: family type (field 1), sequence (field 2) and the
// family message, which the envelope holds in field family + 3. The method
// type (the family message's field 1) follows the input's bytes, so that it
// wins over one the input may carry; input that does not parse makes the
// whole envelope unparsable.
std::string envelopeBytes(int32_t family, int32_t method, const uint8_t* data, std::size_t size) {
    std::string familyMessage(reinterpret_cast<const char*>(data), size);
    familyMessage += '\x08';
    putVarint(familyMessage, static_cast<uint64_t>(method));
    std::string envelope;
    envelope += '\x08';
    putVarint(envelope, static_cast<uint64_t>(family));
    envelope += '\x10';
    putVarint(envelope, size);
    putVarint(envelope, static_cast<uint64_t>(family + 3) << 3 | 2);
    putVarint(envelope, familyMessage.size());
    return envelope + familyMessage;
}

}  // namespace

KO_FUZZ_TARGET(Pb2XmppFamilies) {
    if (size == 0 || size > INT_MAX / 2) return 0;
    const auto rows = kocore::pb2xmpp_rows();
    const kocore::Pb2XmppRow& row = rows[data[0] % rows.size()];
    const std::string bytes = envelopeBytes(static_cast<int32_t>(row.key >> 32),
                                            static_cast<int32_t>(row.key & 0xFFFFFFFFu), data + 1, size - 1);
    const std::string untouched = "untouched";
    std::string text = untouched;
    if (kocore::ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(bytes.data()),
                               static_cast<int>(bytes.size()), text)) {
        if (text.rfind(std::string(row.command) + " ", 0) != 0) std::abort();
        if (text.find("\r\n\r\n") == std::string::npos) std::abort();
        if (text.size() > kMaxGrowth * bytes.size() + kMaxOverhead) std::abort();
    } else if (text != untouched) {
        std::abort();
    }
    return 0;
}
