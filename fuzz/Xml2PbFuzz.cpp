// The nested entry on arbitrary packets, with and without the check flag, and
// the nested bytes: empty exactly for empty input, else ending in a flag byte,
// and the input itself before a text flag.
#include "IMProtocol/send/Xml2Pb.h"

#include "fuzz/FuzzTarget.h"
#include "fuzz/Xmpp2PbProbeHandler.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

KO_FUZZ_TARGET(Xml2Pb) {
    kofuzz::registerProbeHandlers();
    if (size > INT_MAX) return 0;
    // An exact-size copy, so a sanitizer sees any read past the end.
    const std::vector<char> packet(data, data + size);
    for (bool check : {false, true}) {
        std::string out;
        const int rc = kocore::xml2pb(packet.data(), static_cast<int>(size), out, check);
        if (rc != 0 && rc != -1 && rc != -2 && rc != -3 && rc != -5) std::abort();
    }
    const std::string_view text(packet.data(), size);
    const std::string bytes = kocore::protocol_to_bytes(text);
    if (bytes.empty() != text.empty()) std::abort();
    if (!bytes.empty()) {
        if (bytes.back() == kocore::kNestedTextFlag) {
            if (std::string_view(bytes).substr(0, bytes.size() - 1) != text) std::abort();
        } else if (bytes.back() != kocore::kNestedEnvelopeFlag) {
            std::abort();
        }
    }
    kocore::base64_protocol_to_bytes(std::string(text));
    return 0;
}
