// The protocol client's packet parser over arbitrary bytes. Whatever it
// accepts with its command line must write back to bytes that parse to the
// same packet, and every reader must answer without fault.
#include "fuzz/FuzzTarget.h"

#include "Biz/IMS/KOIMSPacket.h"

#include <cstdlib>
#include <limits>
#include <string>

KO_FUZZ_TARGET(KOIMSPacket) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    ko::KOIMSPacket packet;
    const int result =
        packet.parseFromBuffer(reinterpret_cast<const char*>(data), static_cast<std::int32_t>(size));
    for (const std::string& entry : packet.headers()) {
        const auto colon = entry.find(':');
        if (colon != std::string::npos && colon > 0 && !packet.getHeader(entry.substr(0, colon)))
            std::abort();
    }
    (void)packet.getTextContent();
    (void)packet.getResponseCode();
    (void)packet.getBoolHeader("flag", false);
    // A command line that is no UTF-8 text is read but not kept: nothing to write back.
    if (result != 1 || packet.wsFirstLine().empty()) return 0;

    const std::string bytes = packet.getPacketBuffer();
    ko::KOIMSPacket again;
    if (again.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size())) != 1) std::abort();
    if (again.getCmd() != packet.getCmd() || again.getVersion() != packet.getVersion() ||
        again.getSeqNum() != packet.getSeqNum() || again.isAck() != packet.isAck() ||
        again.headers() != packet.headers() || again.getContent() != packet.getContent())
        std::abort();
    return 0;
}
