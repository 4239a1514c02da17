// The received batch notice's split on arbitrary bodies: entries are read
// only inside the body, every packet handed on is a whole converted packet
// (first line, header lines, the empty line, then the body), and there are
// never more packets than the body has room for (5 bytes at the least each).
#include "fuzz/FuzzTarget.h"

#include "IMProtocol/convert/BatchNotifySplit.h"

#include <cstdlib>
#include <string>
#include <string_view>

KO_FUZZ_TARGET(BatchNotifySplit) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    int handed = 0;
    const int delivered = kocore::split_batch_notify(body, size, [&](const std::string& packet) {
        if (packet.find("\r\n\r\n") == std::string::npos || packet.find("\r\n") == 0) std::abort();
        ++handed;
    });
    if (delivered != handed || static_cast<std::size_t>(delivered) * 5 > size) std::abort();
    return 0;
}
