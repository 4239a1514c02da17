// The send path's conversion entry on arbitrary packets, given as the send
// path gives them (followed by one NUL byte outside the length). It must not
// crash or read beyond the packet, and a conversion must hand over a buffer
// within the size limit.
#include "IMProtocol/convert/PacketConvert.h"

#include "fuzz/FuzzTarget.h"
#include "fuzz/Xmpp2PbProbeHandler.h"
#include "util/KoCoreMemory.h"

#include <climits>
#include <cstdlib>
#include <vector>

KO_FUZZ_TARGET(Xmpp2PbFrame) {
    kofuzz::registerProbeHandlers();
    if (size > INT_MAX - 1) return 0;
    std::vector<unsigned char> buffer(data, data + size);
    buffer.push_back(0);
    unsigned char* out = nullptr;
    int outLen = -1;
    if (kocore::ConvertXMPP2PB(buffer.data(), static_cast<int>(size), &out, outLen)) {
        if (!out || outLen < 0 || outLen > 131072) std::abort();
        kocore::RecordFreeFunction(out);
    }
    return 0;
}
