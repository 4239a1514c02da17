// ko::Hex: hexadecimal text of bytes and the MD5 of bytes as hexadecimal text,
// the one place the program turns bytes into hex digits and back.
//
// Writing is two digits a byte, high half first, in the case the caller names.
// The single-digit and one-byte writers are inline because escapers call them
// once a byte on hot paths ("&#xXX;", "%XX", "\xXX"). Reading accepts either
// case unless told to take lower-case digits only, and refuses the whole text
// (odd length, a character that is not a digit) rather than guess a byte.
//
// Thread affinity: stateless; every function is safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class Hex {
public:
    Hex() = delete;

    // Case of the letter digits a writer produces.
    enum Case { kLower, kUpper };
    // Which letter digits a reader takes.
    enum Accept { kAnyCase, kLowerOnly };

    // The digit of value & 15: '0'-'9', then 'a'-'f' or 'A'-'F'.
    static constexpr char digit(unsigned value, Case letters) {
        return (letters == kUpper ? kUpperDigits : kLowerDigits)[value & 15];
    }

    // Appends the two digits of byte, high half first.
    static void appendByte(std::string& out, unsigned char byte, Case letters) {
        out += digit(byte >> 4, letters);
        out += digit(byte & 15, letters);
    }

    // Appends two digits per byte of the length bytes at data.
    static void append(std::string& out, const void* data, std::size_t length, Case letters);

    // Two digits per byte; "" for no bytes.
    static std::string encode(const void* data, std::size_t length, Case letters);
    static std::string encode(std::string_view bytes, Case letters) {
        return encode(bytes.data(), bytes.size(), letters);
    }

    // Value 0-15 of a hexadecimal digit; -1 for any other character (and for
    // 'A'-'F' when only lower-case digits are accepted).
    static constexpr int digitValue(char c, Accept accepted = kAnyCase) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (accepted == kAnyCase && c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The bytes of the text, two digits a byte, high digit first. Nothing when
    // the length is odd or any character is not an accepted digit.
    static std::optional<std::string> decode(std::string_view text, Accept accepted = kAnyCase);

    // Writes text.size() / 2 bytes to out, which must hold that many. False when
    // the length is odd or a character is not an accepted digit; out may then
    // hold some bytes of the text and must not be used.
    static bool decodeTo(std::string_view text, unsigned char* out, Accept accepted = kAnyCase);

    // MD5 (RFC 1321) of the bytes as 32 hexadecimal digits. Nothing only when
    // OpenSSL cannot compute the digest (out of memory, algorithm disabled).
    static std::optional<std::string> md5(const void* data, std::size_t length, Case letters);
    static std::optional<std::string> md5(std::string_view bytes, Case letters) {
        return md5(bytes.data(), bytes.size(), letters);
    }

private:
    static constexpr char kLowerDigits[] = "0123456789abcdef";
    static constexpr char kUpperDigits[] = "0123456789ABCDEF";
};

}  // namespace ko
