// ko::NSStringEncodingAdditions: percent-encoding and percent-decoding of texts
// for URLs (the "EncodingAdditions" category on the text class), and the
// selective decoding of a fixed set of escapes.
//
// Texts are UTF-8; positions count UTF-16 code units. Stateless; safe from any
// thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

// A range of UTF-16 units; location is kNotFound when nothing was found.
struct TextRange {
    static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

    std::size_t location = kNotFound;
    std::size_t length = 0;

    bool found() const { return location != kNotFound; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

class NSStringEncodingAdditions {
public:
    NSStringEncodingAdditions() = delete;

    // Every UTF-8 byte escaped as "%XX" (upper-case hexadecimal) except the
    // characters a URL may hold as they are (letters, digits and
    // - _ . ! ~ * ( ) ; / ? : @ & = + $ ,); the apostrophe and the space are
    // always escaped.
    static std::string encodeString(std::string_view text);
    // Every "%XX" replaced by its byte, the bytes read as UTF-8; "+" stays "+".
    // The text itself when an escape is malformed or the bytes are not UTF-8.
    static std::string decodeString(std::string_view text);

    // Range of the first occurrence of the part; not found for the empty part.
    static TextRange findSpecialChar(std::string_view text, std::string_view part);

    // Every occurrence of each listed escape (upper-case hexadecimal, one of
    // the 30 known ones) replaced by its character, in the list's order; an
    // unknown escape changes nothing.
    static std::string decodeSomeCharInEncodeStringWithArray(std::string_view text,
                                                             const std::vector<std::string>& escapes);
    static std::string decodeSomeCharInEncodeStringWithString(std::string_view text, std::string_view escape);
};

}  // namespace ko
