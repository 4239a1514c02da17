// ko::ByteAndInt: a signed 32-bit value and its four bytes, little-endian
// (byte 0 holds bits 0-7, byte 3 bits 24-31), whatever the host's order.
// The scrambled log records use it for their length prefixes.
//
// Thread affinity: stateless; every function is safe from any thread.
#pragma once

#include <array>
#include <cstdint>

namespace ko {

class ByteAndInt {
public:
    ByteAndInt() = delete;

    // Writes the four bytes of value into out[0..3] and returns out.
    static std::uint8_t* startInt(std::int32_t value, std::uint8_t* out);
    // The value held by bytes[0..3]; reads exactly four bytes.
    static std::int32_t bytesToInt(const std::uint8_t* bytes);
    // The same as bytesToInt().
    static std::int32_t BytesToInt(const std::uint8_t* bytes);
    static std::array<std::uint8_t, 4> IntToByte(std::int32_t value);
};

}  // namespace ko
