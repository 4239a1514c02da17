// The counted batch buffer of the send path, from arbitrary bytes: every
// entry handed out must lie inside the buffer, in order and without overlap,
// and a buffer called well formed must be covered exactly by its entries.
#include "fuzz/FuzzTarget.h"

#include "wire/BatchSplit.h"

#include <cstdlib>

KO_FUZZ_TARGET(BatchSplit) {
    const std::span<const uint8_t> buffer(data, size);
    const uint8_t* next = data + (size >= 4 ? 4 : 0);
    std::size_t entries = 0;
    const auto result = kocore::batch::forEachEntry(buffer, [&](std::span<const uint8_t> entry) {
        // Each entry follows its 4-byte length right behind the previous one.
        if (entry.data() != next + 4 || entry.data() + entry.size() > data + size) std::abort();
        next = entry.data() + entry.size();
        ++entries;
    });
    if (entries != result.delivered || result.delivered > result.declared) std::abort();
    if (result.complete && next != data + size) std::abort();
    if (kocore::batch::isWellFormed(buffer) != result.complete) std::abort();
    return 0;
}
