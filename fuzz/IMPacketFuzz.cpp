// The first-line packet on arbitrary bytes: parse, compose back and walk the
// fields, without reading past the length.
#include "IMProtocol/xmpp/IMPacket.h"

#include "fuzz/FuzzTarget.h"

#include <cstdlib>
#include <string>
#include <vector>

KO_FUZZ_TARGET(IMPacket) {
    std::vector<char> buffer(data, data + size);
    kocore::IMPacket packet;
    packet.parseFromBuffer(buffer.data(), static_cast<int>(buffer.size()));

    // Treat the rest of the input as header lines to exercise the lookups.
    std::vector<std::string> lines;
    std::string line;
    for (char c : buffer) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    packet.setHeaderLines(lines);
    packet.setBody(line);
    packet.getHeader("to");
    packet.getTargetID();
    packet.getResponseCode();

    int len = 0;
    if (packet.getPacketBuffer(nullptr, len)) {
        std::vector<unsigned char> out(static_cast<std::size_t>(len));
        int copied = 0;
        if (!packet.getPacketBuffer(out.data(), copied) || copied != len) std::abort();
    }

    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer.data());
    int begin = 0, end = 0;
    for (int start = 0; start <= static_cast<int>(size); start = end + 1) {
        kocore::IMPacket::fetchField(bytes, static_cast<int>(size), start, &begin, &end);
        if (begin < start || end < begin || end > static_cast<int>(size)) std::abort();
    }
    return 0;
}
