// Test helpers for protocol-buffer bytes: hex text in both directions, so that
// expected wire encodings read as they would in a packet dump.
#pragma once

#include <cstdint>
#include <string>

namespace kotest {

// "08 02 2A 00" for the bytes 08 02 2A 00 (upper case, single spaces).
inline std::string toHex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        if (!hex.empty()) hex.push_back(' ');
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 15]);
    }
    return hex;
}

// The bytes of a hex text; spaces are ignored.
inline std::string fromHex(const std::string& hex) {
    std::string bytes;
    int high = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<char>(high << 4 | v));
            high = -1;
        }
    }
    return bytes;
}

}  // namespace kotest
