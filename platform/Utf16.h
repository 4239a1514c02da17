// UTF-8 <-> UTF-16 helpers for the places that count characters the way the
// original desktop toolkit did (in UTF-16 code units).
//
// Bad UTF-8 never fails: each byte that does not start a valid sequence counts
// as one unit and converts to U+FFFD, as a lenient text view would show it.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ko {

// Whether a UTF-16 code unit is the first (high) or second (low) half of a
// surrogate pair.
inline bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Number of UTF-16 code units of the UTF-8 text (2 for characters above U+FFFF).
std::size_t utf16Length(std::string_view utf8);

std::u16string toUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view utf16);

// The longest prefix of the UTF-8 text of at most maxUnits UTF-16 units; never
// splits a character.
std::string_view utf16Prefix(std::string_view utf8, std::size_t maxUnits);

}  // namespace ko
