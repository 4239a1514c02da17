#include "Biz/Util/UnicodeText.h"

#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace {

using ko::UnicodeText;

TEST(UnicodeTextTest, WhiteSpaceClasses) {
    struct Case {
        char32_t c;
        bool white;
        bool whiteOrNewline;
    };
    const Case cases[] = {
        {U' ', true, true},       {U'\t', true, true},  {U'\u3000', true, true},  {U'\u00A0', true, true},
        {U'\n', false, true},     {U'\r', false, true}, {U'\u0085', false, true}, {U'\u2028', false, true},
        {U'\u2029', false, true}, {U'a', false, false}, {U'\x10', false, false},  {U'\u200B', false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UnicodeText::isWhiteSpace(c.c), c.white) << static_cast<unsigned>(c.c);
        EXPECT_EQ(UnicodeText::isWhiteSpaceOrNewline(c.c), c.whiteOrNewline) << static_cast<unsigned>(c.c);
    }
    EXPECT_EQ(UnicodeText::trimWhiteSpaceAndNewlines("\u3000 a b \r\n"), "a b");
}

TEST(UnicodeTextTest, CutsNeverSplitAPair) {
    const std::u16string text = ko::toUtf16("a😀b");  // a, high, low, b
    EXPECT_EQ(UnicodeText::prefix(text, 2), u"a");
    EXPECT_EQ(UnicodeText::prefix(text, 3), u"a\U0001F600");
    EXPECT_EQ(UnicodeText::prefix(text, 9), text);
    EXPECT_EQ(UnicodeText::suffix(text, 2), u"b");
    EXPECT_EQ(UnicodeText::suffix(text, 3), u"\U0001F600b");
}

TEST(UnicodeTextTest, Utf8ValidityAndCase) {
    const std::pair<std::string, bool> bytes[] = {
        {"", true},      {"abc", true},       {"中文😀", true},     {std::string("a\0b", 3), true},
        {"\xff", false}, {"\xe4\xb8", false}, {"\xc0\xaf", false}, {"\xed\xa0\x80", false}};
    for (const auto& [text, valid] : bytes) EXPECT_EQ(UnicodeText::isValidUtf8(text), valid) << text;

    EXPECT_EQ(UnicodeText::toLower("PDF ÄÖ"), "pdf äö");
    EXPECT_TRUE(UnicodeText::equalsIgnoringCase("(NULL)", "(null)"));
    EXPECT_TRUE(UnicodeText::equalsIgnoringCase("STRASSE", "straße"));
    EXPECT_FALSE(UnicodeText::equalsIgnoringCase("null", "(null)"));
}

}  // namespace
