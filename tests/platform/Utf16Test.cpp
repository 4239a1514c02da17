#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16Test, LengthCountsUtf16Units) {
    struct Case {
        std::string text;
        std::size_t units;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},                  // é
        {"\xE4\xBD\xA0\xE5\xA5\xBD", 2},  // two CJK characters
        {"\xF0\x9F\x98\x80", 2},          // emoji: a surrogate pair
        {"a\xF0\x9F\x98\x80"
         "b",
         4},
        {"\xFF", 1},          // stray byte: one replacement
        {"\xE4\xBD", 2},      // truncated sequence: one per byte
        {"\xC0\xAF", 2},      // overlong encoding refused
        {"\xED\xA0\x80", 3},  // encoded surrogate refused
    };
    for (const auto& c : cases) EXPECT_EQ(ko::utf16Length(c.text), c.units) << c.text;
}

TEST(Utf16Test, RoundTripAndReplacement) {
    const std::string text = "x\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80";
    EXPECT_EQ(ko::fromUtf16(ko::toUtf16(text)), text);
    EXPECT_EQ(ko::toUtf16("\xFF"), std::u16string(1, u'\xFFFD'));
    EXPECT_EQ(ko::fromUtf16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Utf16Test, PrefixNeverSplitsACharacter) {
    const std::string text =
        "ab\xF0\x9F\x98\x80"
        "c";
    EXPECT_EQ(ko::utf16Prefix(text, 2), "ab");
    EXPECT_EQ(ko::utf16Prefix(text, 3), "ab");  // the pair does not fit
    EXPECT_EQ(ko::utf16Prefix(text, 4), "ab\xF0\x9F\x98\x80");
    EXPECT_EQ(ko::utf16Prefix(text, 99), text);
    EXPECT_EQ(ko::utf16Prefix(text, 0), "");
}

}  // namespace
