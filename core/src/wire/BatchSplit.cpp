// Walking a counted batch buffer. Every length is checked against the bytes
// that remain before anything behind it is read, so a count or a length that
// claims more than the buffer holds ends the walk instead of over-reading.
#include "wire/BatchSplit.h"

namespace kocore::batch {

uint32_t readLength(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

SplitResult forEachEntry(std::span<const uint8_t> buffer,
                         const std::function<void(std::span<const uint8_t>)>& entry) {
    SplitResult result;
    if (buffer.size() < 4) return result;
    result.declared = readLength(buffer.data());
    std::size_t offset = 4;
    while (result.delivered < result.declared) {
        if (buffer.size() - offset < 4) return result;
        const std::size_t n = readLength(buffer.data() + offset);
        offset += 4;
        if (buffer.size() - offset < n) return result;
        if (entry) entry(buffer.subspan(offset, n));
        offset += n;
        ++result.delivered;
    }
    result.complete = offset == buffer.size();
    return result;
}

bool isWellFormed(std::span<const uint8_t> buffer) {
    return forEachEntry(buffer, nullptr).complete;
}

}  // namespace kocore::batch
