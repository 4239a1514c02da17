// The counted batch buffer of the send path: a 32-bit little-endian entry
// count, then per entry a 32-bit little-endian length and that many bytes.
// Stateless; safe from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace kocore::batch {

struct SplitResult {
    std::size_t declared = 0;   // the count the buffer announces (0 when it has no count)
    std::size_t delivered = 0;  // entries handed to the caller, in order
    bool complete = false;      // every declared entry fitted and they end exactly at the buffer's end
};

// Hands each entry to `entry` in order. An entry whose length word or bytes
// run past the buffer ends the walk: it and everything behind it are not
// delivered, and no byte outside the buffer is read.
SplitResult forEachEntry(std::span<const uint8_t> buffer,
                         const std::function<void(std::span<const uint8_t>)>& entry);

// Whether the declared count and lengths add up to exactly the buffer: what a
// caller checks before accepting a batch for sending.
bool isWellFormed(std::span<const uint8_t> buffer);

// The 32-bit little-endian value at `at` (4 bytes must be there).
uint32_t readLength(const uint8_t* at);

}  // namespace kocore::batch
