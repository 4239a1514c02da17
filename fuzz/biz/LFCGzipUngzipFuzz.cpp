// Reading gzip or zlib data from outside (the endpoint-discovery answer comes
// over the IM link): arbitrary bytes must never read or write out of bounds
// nor exceed the size cap, and whatever inflates must survive compressing and
// inflating again.
#include "fuzz/FuzzTarget.h"

#include "Biz/Util/LFCGzipUtility.h"

#include <cstdlib>
#include <string>

KO_FUZZ_TARGET(LFCGzipUngzip) {
    constexpr std::size_t kCap = 1 << 20;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto inflated = ko::LFCGzipUtility::ungzipData(bytes, kCap);
    if (!inflated) return 0;
    if (inflated->size() > kCap) std::abort();
    if (bytes.empty() && !inflated->empty()) std::abort();
    if (inflated->empty()) return 0;
    const auto again = ko::LFCGzipUtility::gzipData(*inflated);
    if (!again || ko::LFCGzipUtility::ungzipData(*again, kCap) != *inflated) std::abort();
    return 0;
}
