// ko::DataIMNET: digests and byte encodings of a byte buffer.
//
// MD5 (RFC 1321), SHA-1 and SHA-256 (FIPS 180-4) computed by OpenSSL, as raw
// digests or lower-case hexadecimal text; hexadecimal text of any bytes; and
// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks). Buffers
// are std::string_view / std::string of raw bytes. Upper-case MD5 text is
// MiscHelper::dataToMd5().
//
// Thread affinity: stateless; every function is safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ko {

class DataIMNET {
public:
    DataIMNET() = delete;

    static std::array<std::uint8_t, 16> md5Digest(std::string_view data);
    // 32 lower-case hexadecimal digits.
    static std::string MD5(std::string_view data);
    static std::array<std::uint8_t, 20> sha1Digest(std::string_view data);
    static std::array<std::uint8_t, 32> sha256Digest(std::string_view data);
    // 64 lower-case hexadecimal digits.
    static std::string sha256(std::string_view data);

    // Two lower-case hexadecimal digits per byte, high half first.
    static std::string hexStringValue(std::string_view data);

    // Padded Base64 text without line breaks; empty for empty data.
    static std::string base64Encoded(std::string_view data);

    // Lenient Base64 reading: bytes outside the alphabet are skipped (white
    // space and line breaks included), the first "=" ends the text, and a
    // trailing group of two or three values without padding still yields its
    // one or two bytes. A single value left over carries no whole byte and is
    // dropped. Never fails.
    static std::string base64Decoded(std::string_view text);
};

}  // namespace ko
