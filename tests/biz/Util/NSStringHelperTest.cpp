#include "Biz/Util/NSStringHelper.h"

#include "biz/fakes/FakeTextMeasurer.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

using ko::AttributedText;
using ko::NSStringHelper;
using ko::TextColor;
using ko::TextFont;
using Json = nlohmann::ordered_json;

TEST(NSStringHelperTest, SearchesAreExactAndCountUtf16Units) {
    struct Case {
        const char* text;
        const char* part;
        long index;
    };
    const Case cases[] = {
        {"hello world", "world", 6},
        {"Hello", "hello", -1},  // case-sensitive
        {"中文abc", "abc", 2},
        {"😀x", "x", 2},   // a pair is two units
        {"abc", "", -1},  // the empty text is never found
        {"", "a", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSStringHelper::indexOf(c.text, c.part), c.index) << c.text << " / " << c.part;
        EXPECT_EQ(NSStringHelper::contains(c.text, c.part), c.index >= 0) << c.text << " / " << c.part;
    }
}

TEST(NSStringHelperTest, SubstringIsClampedAndNeverSplitsAPair) {
    struct Case {
        const char* text;
        std::size_t start, length;
        const char* expected;
    };
    const Case cases[] = {
        {"abcdef", 1, 3, "bcd"}, {"abc", 2, 10, "c"},
        {"abc", 5, 1, ""},       {"😀x", 1, 2, "x"},  // starts inside the pair: moves past it
        {"a😀", 0, 2, "a"},                           // would end inside the pair: ends before it
        {"中文字", 1, 1, "文"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringHelper::substring(c.text, c.start, c.length), c.expected) << c.text;
}

TEST(NSStringHelperTest, AppendUrlStrJoinsWithExactlyOneSlash) {
    const char* cases[][3] = {
        {"http://h/", "/p", "http://h/p"}, {"http://h/", "p", "http://h/p"}, {"http://h", "/p", "http://h/p"},
        {"http://h", "p", "http://h/p"},   {"http://h", "", "http://h"},     {"", "p", "/p"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringHelper::stringByAppendUrlStr(c[0], c[1]), c[2]) << c[0] << c[1];
}

TEST(NSStringHelperTest, AttributeStringHasNoAttributes) {
    const AttributedText text = NSStringHelper::attributeString("abc");
    ASSERT_EQ(text.runs().size(), 1u);
    EXPECT_EQ(text.runs()[0].text, "abc");
    EXPECT_FALSE(text.runs()[0].foreground);
}

TEST(NSStringHelperTest, CleaningOperations) {
    EXPECT_EQ(NSStringHelper::removeSpecialCharacters("  a\r\nb\nc\rd&#10;e \n"), "a b c d e");
    EXPECT_EQ(NSStringHelper::removeSpecialCharacters("\u3000x\u3000"), "x");  // ideographic space is white
    EXPECT_EQ(NSStringHelper::removeWhiteSpacing(" a b\tc\u3000d "), "ab\tc\u3000d");  // U+0020 only

    const char* trims[][2] = {{"\x10 abc \n\x10", "abc"},
                              {"\u3000x\u2028", "x"},
                              {"a\x10 b", "a\x10 b"},
                              {"\x10\x10", ""},
                              {"", ""}};
    for (const auto& c : trims) EXPECT_EQ(NSStringHelper::trimIllegalAndWhiteChars(c[0]), c[1]) << c[0];

    const char* newlines[][2] = {{"abc\r\n", "abc"}, {"a\nb\n\n\r", "a\nb"}, {"\n\r\n", ""},
                                 {"", ""},           {"abc ", "abc "},       {"\nabc", "\nabc"}};
    for (const auto& c : newlines) EXPECT_EQ(NSStringHelper::removeLastNewLine(c[0]), c[1]) << c[0];
}

TEST(NSStringHelperTest, IsPureIntReadsOneIntegerOfAnySize) {
    struct Case {
        const char* text;
        bool pure;
    };
    const Case cases[] = {
        {" 42 ", true}, {"-7", true}, {"+7", true},   {"\n12\t", true}, {"99999999999999999999", true},
        {"12a", false}, {"", false},  {"1 2", false}, {"-", false},     {"4.5", false},
        {"- 5", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NSStringHelper::isPureInt(c.text), c.pure) << c.text;
}

TEST(NSStringHelperTest, UnsignedLongLongValueSaturatesAsSignedThenReinterprets) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    struct Case {
        const char* text;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"-1", kMax},
        {"99999999999999999999", kHalf - 1},
        {"9223372036854775807", kHalf - 1},
        {"-9223372036854775808", kHalf},
        {"-99999999999999999999", kHalf},
        {"  42abc", 42},
        {"+5", 5},
        {"abc", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(NSStringHelper::unsignedLongLongValue(c.text), c.value) << c.text;
}

TEST(NSStringHelperTest, LengthLimits) {
    struct Case {
        const char* text;
        long max;
        const char* expected;
    };
    const Case exceed[] = {
        {"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"ab", 3, "ab"}, {"a😀", 2, "a"}, {"中文", 1, "中"}};
    for (const auto& c : exceed)
        EXPECT_EQ(NSStringHelper::subStringToIndexIfExceed(c.text, static_cast<std::size_t>(c.max)),
                  c.expected)
            << c.text;

    const Case weighted[] = {
        {"中文", 3, "中文"},  // budget 3, then 1, then -1
        {"abcd", 2, "ab"},
        {"中文字", 2, "中"},
        {"a中", 0, ""},
        {"abc", -1, ""},
        {"丁", 1, "丁"},    // U+4E01 counts 2: the last character may overshoot
        {"一二", 1, "一"},  // U+4E00 is outside the range and counts 1
        {"\u9FFF\u9FFFa", 2, "\u9FFF\u9FFF"},
        {"😀a", 1, ""},  // one unit of budget would split the pair
        {"😀a", 2, "😀"},
    };
    for (const auto& c : weighted)
        EXPECT_EQ(NSStringHelper::substringWithMaxLength(c.text, c.max), c.expected)
            << c.text << " " << c.max;
}

// With the fake measurer an ASCII unit is half the point size wide, any other
// unit the full point size, and "..." one and a half.
TEST(NSStringHelperTest, PixelWidthsComeFromTheMeasurer) {
    kotest::FakeTextMeasurer measurer;
    EXPECT_EQ(NSStringHelper::calculateWidthByFontSize("abc", 13, measurer), 19);  // 19.5 cut
    EXPECT_EQ(NSStringHelper::calculateWidthByFontSize("中", 13, measurer), 13);
    EXPECT_DOUBLE_EQ(NSStringHelper::getStringPixelWidthFont("ab", TextFont{"Serif", 10}, measurer), 20);
    EXPECT_DOUBLE_EQ(NSStringHelper::getStringPixelWidthFont("ab", TextFont::system(10), measurer), 10);
}

TEST(NSStringHelperTest, AbridgeKeepsTheLongestPrefixThatFitsBesideTheEllipsis) {
    kotest::FakeTextMeasurer measurer;  // at 10 points: ASCII 5, other 10, "..." 15
    struct Case {
        const char* text;
        int maxWidth;
        const char* expected;
    };
    const Case cases[] = {
        {"abcd", 40, "abcd"},          // fits within 40 - 15 whole: no "..."
        {"abcdefgh", 40, "abcde..."},  // 25 fits exactly
        {"中文字", 30, "中..."},
        {"中文", 10, "中"},  // nothing fits: the first character alone
        {"😀abc", 18, "😀"},   // ... never half of it
        {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringHelper::getAbridgeStringWithFontSize(c.text, 10, c.maxWidth, measurer), c.expected)
            << c.text;
}

TEST(NSStringHelperTest, TruncCutsFromTheEndUntilTheResultFits) {
    kotest::FakeTextMeasurer measurer;
    const TextFont font = TextFont::system(10);
    struct Case {
        const char* text;
        double maxWidth;
        const char* expected;
    };
    const Case cases[] = {
        {"abcdef", 30, "abcdef"},
        {"abcdefgh", 30, "abc..."},
        {"abc", 10, "..."},  // narrower than "...": stops at "..."
        {"a", 1, "a"},       // one unit comes back as it is
        {"中文", 12, "..."},
        {"ab😀", 25, "ab..."},  // the pair goes as one
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringHelper::truncStringToMaxWidth(c.text, c.maxWidth, font, measurer), c.expected)
            << c.text;
}

TEST(NSStringHelperTest, BytePairTestsLookAtTheLittleEndianUtf16Bytes) {
    struct Case {
        const char* text;
        bool contains;
        bool pure;
    };
    const Case cases[] = {
        {"abc", false, false},    {"中", true, true},                         // 2D 4E
        {"中文", true, true},     {"中a", true, false}, {"é", false, false},  // Latin-1 never counts
        {"ā", true, true},                                                    // U+0101: 01 01
        {"一", false, false},                                                 // U+4E00: 00 4E
        {"\u0100a", true, false},  // 00 01 61 00: the pair 01 61 spans two units
        {"", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NSStringHelper::containsChineseStr(c.text), c.contains) << c.text;
        EXPECT_EQ(NSStringHelper::isPureChinese(c.text), c.pure) << c.text;
    }
}

TEST(NSStringHelperTest, XmlEntitiesDecodeInEitherCaseWithoutLogging) {
    kotest::LogCapture capture;
    const char* cases[][2] = {
        {"&#65;&#x41;", "AA"},    {"&AMP;", "&"},
        {"&Lt;b&GT;", "<b>"},     {"&#X42;", "B"},
        {"&#x2F;", "/"},          {"&#;", "&#;"},
        {"& b", "& b"},           {"&amp;lt;", "&lt;"},
        {"&#xyz; t", "&#xyz; t"}, {"&unknown;", "&unknown;"},
        {"中&lt;文", "中<文"},
    };
    for (const auto& c : cases) EXPECT_EQ(NSStringHelper::stringByDecodingXMLEntities(c[0]), c[1]) << c[0];
    EXPECT_TRUE(capture.lines().empty());
}

TEST(NSStringHelperTest, MarkingColoursTheTextBetweenMarkersAndRemovesTheMarkers) {
    const TextColor red{255, 0, 0, 255};
    using Run = AttributedText::Run;
    struct Case {
        const char* text;
        const char* prefix;
        const char* suffix;
        bool decode;
        std::vector<Run> runs;
        std::vector<std::string> matched;
    };
    const std::vector<Case> cases = {
        {"a <em>b</em> c <em>d</em>",
         "<em>",
         "</em>",
         false,
         {{"a ", {}}, {"b", red}, {" c ", {}}, {"d", red}},
         {"b", "d"}},
        {"x <em>y", "<em>", "</em>", false, {{"x y", {}}}, {}},  // no suffix: prefix removed, nothing
                                                                 // coloured
        {"]x[y]", "[", "]", false, {{"xy]", {}}}, {}},           // the suffix found lies before the prefix
        {"a[b]", "", "]", false, {{"a[b]", {}}}, {}},            // an empty prefix is never found
        {"中<em>文</em>", "<em>", "</em>", false, {{"中", {}}, {"文", red}}, {"文"}},
        {"&lt;<em>&amp;</em>", "<em>", "</em>", true, {{"<", {}}, {"&", red}}, {"&amp;"}},
        // A prefix inside a marked part is removed after that part was
        // recorded: ranges overlap, and each character is coloured once.
        {"[a[b]c]", "[", "]", false, {{"abc", red}}, {"abc", "bc"}},
    };
    for (const auto& c : cases) {
        const AttributedText marked = NSStringHelper::attributedStringByMarkingSubstringsWithPrefix(
            c.text, c.prefix, c.suffix, red, c.decode);
        EXPECT_EQ(marked.runs(), c.runs) << c.text;
        EXPECT_EQ(NSStringHelper::getMatchedStrings(c.text, c.prefix, c.suffix), c.matched) << c.text;
    }
}

TEST(NSStringHelperTest, ArbitraryIsTwentyLettersFromAToY) {
    std::set<std::string> seen;
    for (int i = 0; i < 300; ++i) {
        const std::string letters = NSStringHelper::arbitrary();
        ASSERT_EQ(letters.size(), 20u);
        for (char c : letters) ASSERT_TRUE(c >= 'A' && c <= 'Y') << letters;
        seen.insert(letters);
    }
    EXPECT_GT(seen.size(), 290u);
}

TEST(NSStringHelperTest, JsonStringToDictParsesArraysAndObjectsInOrder) {
    const auto object = NSStringHelper::jsonStringToDict(R"({"b":1,"a":[true,null]})");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->dump(), R"({"b":1,"a":[true,null]})");
    EXPECT_EQ(NSStringHelper::jsonStringToDict("[1,2]"), Json::parse("[1,2]"));

    for (const char* bad : {"42", "{bad", "", "\"text\"", "{\"a\":1} trailing"}) {
        kotest::LogCapture capture;
        EXPECT_FALSE(NSStringHelper::jsonStringToDict(bad)) << bad;
        const auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u) << bad;
        EXPECT_EQ(lines[0].level, 0);
        EXPECT_EQ(lines[0].message.rfind("jsonStringToDict解析失败：", 0), 0u) << lines[0].message;
    }
}

}  // namespace
