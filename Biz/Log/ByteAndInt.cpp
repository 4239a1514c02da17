// Little-endian conversion by shifts, so the result does not depend on the
// host's byte order; the arithmetic is done on the unsigned form, where
// shifting every bit pattern is defined.
#include "Biz/Log/ByteAndInt.h"

namespace ko {

std::uint8_t* ByteAndInt::startInt(std::int32_t value, std::uint8_t* out) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return out;
}

std::int32_t ByteAndInt::bytesToInt(const std::uint8_t* bytes) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

std::int32_t ByteAndInt::BytesToInt(const std::uint8_t* bytes) {
    return bytesToInt(bytes);
}

std::array<std::uint8_t, 4> ByteAndInt::IntToByte(std::int32_t value) {
    std::array<std::uint8_t, 4> out{};
    startInt(value, out.data());
    return out;
}

}  // namespace ko
