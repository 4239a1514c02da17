// ko::UnicodeText: the character classes and case rules that the string
// helpers share, in one place so that every helper trims, folds and cuts the
// same way.
//
// Texts are UTF-8 std::string; where a rule counts characters it counts UTF-16
// code units. Case folding goes through ICU. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ko {

class UnicodeText {
public:
    UnicodeText() = delete;

    // White space and line breaks: the space separators (Zs), tab, U+000A to
    // U+000D, U+0085, U+2028 and U+2029.
    static bool isWhiteSpaceOrNewline(char32_t c);
    // White space only: the space separators (Zs) and tab.
    static bool isWhiteSpace(char32_t c);

    // The text without white space and line breaks at either end.
    static std::string trimWhiteSpaceAndNewlines(std::string_view utf8);

    // The first `units` UTF-16 units, shortened by one when the cut would split
    // a surrogate pair: a cut never leaves half a character behind.
    static std::u16string_view prefix(std::u16string_view text, std::size_t units);
    // The last `units` UTF-16 units, shortened likewise.
    static std::u16string_view suffix(std::u16string_view text, std::size_t units);

    // Whether the bytes are well-formed UTF-8.
    static bool isValidUtf8(std::string_view bytes);

    // Full Unicode lower case (ICU, root locale).
    static std::string toLower(std::string_view utf8);
    // Equality after Unicode case folding (ICU).
    static bool equalsIgnoringCase(std::string_view a, std::string_view b);

    static bool isAsciiLetterOrDigit(char32_t c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
};

}  // namespace ko
