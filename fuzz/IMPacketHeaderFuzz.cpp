// Header parser on arbitrary bytes (never NUL-terminated here): it must not
// read past the length, and whatever parses must be written back in a form
// that parses to the same header, whole.
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>
#include <vector>

KO_FUZZ_TARGET(IMPacketHeader) {
    // An exact-size copy, so a sanitizer sees any read past the end.
    std::vector<uint8_t> buffer(data, data + size);
    kocore::IMPacketHeader header;
    unsigned consumed = 0;
    if (header.parse(buffer.data(), static_cast<unsigned>(buffer.size()), consumed) != 0) return 0;
    if (consumed > size) std::abort();

    std::string text;
    header.formatToString(text);
    kocore::IMPacketHeader again;
    unsigned againConsumed = 0;
    if (again.parse(text.data(), static_cast<unsigned>(text.size()), againConsumed) != 0) std::abort();
    if (againConsumed != text.size() || !(again == header)) std::abort();
    return 0;
}
