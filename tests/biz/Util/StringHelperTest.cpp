#include "Biz/Util/StringHelper.h"

#include "biz/fakes/FakePinyinSource.h"
#include "biz/fakes/FakeTextMeasurer.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace {

using ko::StringHelper;
using Json = nlohmann::ordered_json;

std::size_t countLines(const kotest::LogCapture& capture, int level, const std::string& text) {
    std::size_t n = 0;
    for (const auto& line : capture.lines())
        if (line.level == level && line.message.find(text) != std::string::npos) ++n;
    return n;
}

TEST(StringHelperTest, EmptinessTests) {
    const std::pair<const char*, bool> empty[] = {
        {"", true}, {" \n\t\r", true}, {"\u3000\u2028", true}, {" a ", false}, {"\x10", false}};
    for (const auto& [text, expected] : empty) EXPECT_EQ(StringHelper::stringIsEmpty(text), expected) << text;

    const std::pair<Json, const char*> orEmpty[] = {{nullptr, ""},
                                                    {"", ""},
                                                    {"<null>", ""},
                                                    {"abc", "abc"},
                                                    {12, "12"},
                                                    {true, "1"},
                                                    {1.5, "1.5"},
                                                    {Json::array({1, "a"}), R"([1,"a"])"},
                                                    {" <null>", " <null>"}};
    for (const auto& [value, expected] : orEmpty)
        EXPECT_EQ(StringHelper::stringOrEmpty(value), expected) << value;

    const std::pair<Json, bool> isNil[] = {
        {nullptr, true}, {"", true},         {"(null)", true}, {"(NULL)", true}, {"(Null)", true},
        {"null", false}, {" (null)", false}, {0, false},       {"abc", false},   {Json::object(), false}};
    for (const auto& [value, expected] : isNil)
        EXPECT_EQ(StringHelper::ZTStringIsNil(value), expected) << value;

    const std::pair<const char*, bool> chinese[] = {
        {"abc123", false}, {"中", true}, {"a b", true}, {"", false}};
    for (const auto& [text, expected] : chinese)
        EXPECT_EQ(StringHelper::isIncludeChineseInString(text), expected) << text;
}

TEST(StringHelperTest, GuidsAreUpperCaseVersionFourAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string guid = StringHelper::generateGUID();
        ASSERT_EQ(guid.size(), 36u);
        for (std::size_t k = 0; k < guid.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23)
                ASSERT_EQ(guid[k], '-') << guid;
            else
                ASSERT_TRUE((guid[k] >= '0' && guid[k] <= '9') || (guid[k] >= 'A' && guid[k] <= 'F')) << guid;
        }
        EXPECT_EQ(guid[14], '4') << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(StringHelperTest, VersionCompareReadsDigitRunsAsNumbers) {
    struct Case {
        const char* version;
        const char* base;
        bool notLower;
    };
    const Case cases[] = {
        {"1.10", "1.9", true},  {"1.9", "1.10", false},  {"2.0", "2.0", true},
        {"2.0.1", "2.0", true}, {"2.0", "2.0.1", false}, {"1.02", "1.2", true},
        {"10", "9", true},      {"", "1", false},        {"3.0.0.123", "3.0.0.99", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelper::versionCompare(c.version, c.base), c.notLower)
            << c.version << " vs " << c.base;
}

TEST(StringHelperTest, DatesAreReadByTheWholePattern) {
    using std::chrono::seconds;
    struct Case {
        const char* text;
        const char* pattern;
        const char* zone;
        std::optional<long long> epochSeconds;
    };
    const Case cases[] = {
        {"2024-03-05 14:30:00", "yyyy-MM-dd HH:mm:ss", "UTC", 1709649000},
        {"2024-03-05 14:30:00+0800", "yyyy-MM-dd HH:mm:ssZ", "", 1709620200},
        {"2024-03-05 14:30:00", "yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", 1709620200},
        {"2024-13-05 14:30:00", "yyyy-MM-dd HH:mm:ss", "UTC", std::nullopt},  // not lenient
        {"2024-03-05 14:30:00 tail", "yyyy-MM-dd HH:mm:ss", "UTC", std::nullopt},
        {"garbage", "yyyy-MM-dd", "UTC", std::nullopt},
        {"2024-03-05", "yyyy-MM-dd", "Nowhere/Atlantis", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto date = StringHelper::convertDateFromString(c.text, c.pattern, c.zone);
        ASSERT_EQ(date.has_value(), c.epochSeconds.has_value()) << c.text;
        if (date) {
            EXPECT_EQ(std::chrono::duration_cast<seconds>(date->time_since_epoch()).count(), *c.epochSeconds)
                << c.text;
        }
    }
}

TEST(StringHelperTest, DisplayWidthAndWidthCuts) {
    const std::pair<const char*, std::size_t> widths[] = {
        {"ab 1,", 6}, {"中文", 4}, {"", 0}, {"😀", 4}, {"a-b", 4}};
    for (const auto& [text, width] : widths) EXPECT_EQ(StringHelper::chineseStringLen(text), width) << text;

    struct Case {
        const char* text;
        long limit;
        const char* expected;
    };
    const Case truncations[] = {
        {"abcdefghijkl", 10, "abcdefgh..."},  // width 12: the prefix for a budget of 8
        {"abcdefghijkl", 12, "abcdefghijkl"},
        {"中文中文中文", 10, "中文中文..."},
        {"abc", 1, "..."},
        {"abc", -1, "..."},
        {"", 0, ""},
    };
    for (const auto& c : truncations)
        EXPECT_EQ(StringHelper::truncateStr(c.text, c.limit), c.expected) << c.text;

    const Case cuts[] = {
        {"a中b", 3, "a中"}, {"a中b", 2, "a"}, {"abc", 0, ""},  {"abc", 10, "abc"},
        {"a,b", 2, "a"},    {"😀", 3, ""},     {"abc", -5, ""},
    };
    for (const auto& c : cuts) EXPECT_EQ(StringHelper::cutString(c.text, c.limit), c.expected) << c.text;

    EXPECT_EQ(StringHelper::limitStringForNote("abcdef", 4), "abcd");
    EXPECT_EQ(StringHelper::limitStringForNote("ab", 4), "ab");
}

// With the fake measurer at 13 points an ASCII unit is 6.5 wide, any other 13.
TEST(StringHelperTest, FileNamesShortenToHeadEllipsisTailThatFits) {
    kotest::FakeTextMeasurer measurer;
    struct Case {
        const char* name;
        double limit;
        const char* expected;
    };
    const Case cases[] = {
        {"report.pdf", 10, "report"},                        // at most 8 units: the base name
        {"abcdefghij.txt", 200, "abcdefghij"},               // fits beside ".txt"
        {"averyveryverylongname.docx", 100, "ave...name"},   // 3 + 3 + 4 units beside ".docx" fit 100
        {"my_long_file_name_v2.txt", 80, "my_...v2"},        // a tail with "_" keeps two units
        {"abcdefghijkl.verylongextension", 100, "...ijkl"},  // the extension reserves 7 units plus "."
        {"中文中文中文中文中", 123.5, "中文中文中...文中"},
        {"dir.d/abcdefghijklmnop", 60, "d...mnop"},  // a dot in a folder is no extension
    };
    for (const auto& c : cases) {
        const std::string shortened = StringHelper::cutFileNameString(c.name, c.limit, measurer);
        EXPECT_EQ(shortened, c.expected) << c.name;
    }
}

TEST(StringHelperTest, Md5OfTextsAndFiles) {
    const std::pair<std::string, std::optional<std::string>> texts[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {std::string("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"},  // up to the first zero byte
        {"中", "aed1dfbc31703955e64806b799b67645"},
        {std::string("\0x", 2), "d41d8cd98f00b204e9800998ecf8427e"},
        {"", std::nullopt},
    };
    for (const auto& [text, digest] : texts) EXPECT_EQ(StringHelper::MD5(text), digest) << text;

    const auto path = kotest::dataRoot() / "md5-input";
    std::ofstream(path, std::ios::binary) << std::string(5000, 'a');  // crosses the 2048-byte pieces
    EXPECT_EQ(StringHelper::MD5FromFile(path), "7aaa7dec709fa4fa82f3746abfd80bdb");

    for (const auto& unreadable : {kotest::dataRoot() / "missing", kotest::dataRoot()}) {
        kotest::LogCapture capture;
        EXPECT_EQ(StringHelper::MD5FromFile(unreadable), "") << unreadable;
        EXPECT_EQ(countLines(capture, 1, "无法读取到文件内容"), 1u) << unreadable;
    }
}

TEST(StringHelperTest, Base64EncodesUtf8AndDecodesOnlyToUtf8) {
    const std::pair<const char*, const char*> encoded[] = {
        {"abc", "YWJj"}, {"ab", "YWI="}, {"中", "5Lit"}, {"", ""}, {"\xff", "77+9"}};
    for (const auto& [text, base64] : encoded) EXPECT_EQ(StringHelper::encodeBase64(text), base64) << text;

    struct Case {
        const char* base64;
        std::optional<std::string> text;
        bool warned;
    };
    const Case decoded[] = {
        {"YWJj", "abc", false},           {"YWI=", "ab", false},        {"YWI", "ab", false},
        {"YW\r\nJj", "abc", false},       {"5Lit", "中", false},        {"", "", false},
        {"/w==", std::nullopt, false},  // decodes, but not to UTF-8
        {"YWJj====", std::nullopt, true}, {"!!!!", std::nullopt, true}, {"YQ=x", std::nullopt, true},
        {"Y", std::nullopt, true},
    };
    for (const auto& c : decoded) {
        kotest::LogCapture capture;
        EXPECT_EQ(StringHelper::decodeBase64(c.base64), c.text) << c.base64;
        EXPECT_EQ(countLines(capture, 2, "decodeBase64"), c.warned ? 1u : 0u) << c.base64;
    }
}

TEST(StringHelperTest, UrlFormatCoding) {
    const std::pair<const char*, const char*> encoded[] = {
        {"a b", "a%20b"},         {"a+b/c?d=e&f", "a%2Bb%2Fc%3Fd%3De%26f"},
        {"-._~Az09", "-._~Az09"}, {"中", "%E4%B8%AD"},
        {"[x]", "%5Bx%5D"},       {"\xff", "\xff"}};
    for (const auto& [text, expected] : encoded)
        EXPECT_EQ(StringHelper::stringByEncodingURLFormat(text), expected);

    const std::pair<const char*, std::optional<std::string>> decoded[] = {
        {"a+b%20c", "a b c"}, {"%E4%B8%AD", "中"},   {"%2B", "+"},          {"%e4%b8%ad", "中"},
        {"%", std::nullopt},  {"%G1", std::nullopt}, {"%FF", std::nullopt}, {"ab%2", std::nullopt}};
    for (const auto& [text, expected] : decoded)
        EXPECT_EQ(StringHelper::stringByDecodingURLFormat(text), expected) << text;
}

TEST(StringHelperTest, XmlAndHtmlEntities) {
    const char* encoded[][3] = {
        // text, entities, entities for cloud notes
        {"a&b<c>\"d'", "a&amp;b&lt;c&gt;&quot;d&apos;", "a&amp;b&lt;c&gt;&quot;d&apos;"},
        {"", "", ""},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"a\nb<", "a\nb&lt;", "a<br/>b&lt;"},
    };
    for (const auto& c : encoded) {
        EXPECT_EQ(StringHelper::stringByEncodingXMLEntities(c[0]), c[1]) << c[0];
        EXPECT_EQ(StringHelper::stringByEncodingXMLEntities_forCloudNote(c[0]), c[2]) << c[0];
    }

    const char* html[][2] = {{"&amp;nbsp;", " "},  // "&amp;" is replaced before "&nbsp;"
                             {"&lt;b&gt;", "<b>"}, {"&amp;lt;", "&lt;"}, {"&apos;&quot;", "'\""}, {"", ""},
                             {"&AMP;", "&AMP;"}};
    for (const auto& c : html) EXPECT_EQ(StringHelper::stringByDecodeHtml(c[0]), c[1]) << c[0];
}

TEST(StringHelperTest, XmlEntityDecodingIsCaseSensitiveAndLogsBadReferences) {
    struct Case {
        const char* text;
        const char* decoded;
        const char* logged;  // the reference named in the warning, or nullptr
    };
    const Case cases[] = {
        {"&#65;", "A", nullptr},
        {"&#x42;", "B", nullptr},
        {"&amp;lt;", "&lt;", nullptr},  // decoded once
        {"&unknown;", "&unknown;", nullptr},
        {"&AMP;", "&AMP;", nullptr},  // names in lower case only
        {"&quot;&apos;&gt;", "\"'>", nullptr},
        {"&#128512;", "😀", nullptr},  // above U+FFFF stays whole
        {"&#65", "A", nullptr},
        {"&#0;", "&#0;", nullptr},  // not a character: kept as written
        {"&#xD800;", "&#xD800;", nullptr},
        {"&#99999999999999999999;", "&#99999999999999999999;", nullptr},
        {"&#X42;", "&#X42;", "&#X42;"},  // upper-case X is no hexadecimal marker here
        {"&#; x", "&#; x", "&#;"},
        {"&#xzz tail", "&#xzz tail", "&#xzz;"},
        {"no ampersand", "no ampersand", nullptr},
    };
    for (const auto& c : cases) {
        kotest::LogCapture capture;
        EXPECT_EQ(StringHelper::stringByDecodingXMLEntities(c.text), c.decoded) << c.text;
        const std::string warning =
            std::string("Expected numeric character entity but got ") + (c.logged ? c.logged : "");
        EXPECT_EQ(countLines(capture, 2, warning), c.logged ? 1u : 0u) << c.text;
    }
}

TEST(StringHelperTest, RemoveHtmlDeletesEveryTag) {
    const char* cases[][2] = {
        {"<b>bold</b> text", "bold text"},
        {"a<br/>b<br/>c", "abc"},
        {"no tags", "no tags"},
        {"a < b", "a < b"},  // unterminated at the end: left as it is
        {"x<p>y<p", "xy<p"},
        {"<<b>>", ">"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StringHelper::removeHtml(c[0]), c[1]) << c[0];
}

TEST(StringHelperTest, KeyValueAndJsonParsing) {
    EXPECT_EQ(StringHelper::decodeDictByStr("A=1\n#c=2\n9k=3\r\nb = 2 ", "="),
              Json({{"A", "1"}, {"b", "2"}}));

    ko::Error error;
    const auto value = StringHelper::objectFromJsonString(R"({"b":{"c":[1]},"a":null})", &error);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->dump(), R"({"b":{"c":[1]},"a":null})");  // order kept, null kept
    EXPECT_FALSE(error);

    EXPECT_FALSE(StringHelper::objectFromJsonString("", &error));
    EXPECT_FALSE(error);  // the empty text is nothing, not an error
    for (const char* bad : {"{", "12", "[1,]", "\"a\""}) {
        ko::Error failure;
        EXPECT_FALSE(StringHelper::objectFromJsonString(bad, &failure)) << bad;
        EXPECT_EQ(failure.domain, StringHelper::kJsonErrorDomain) << bad;
        EXPECT_EQ(failure.code, StringHelper::kJsonErrorCode) << bad;
        EXPECT_FALSE(failure.message.empty()) << bad;
        EXPECT_FALSE(StringHelper::objectFromJsonString(bad)) << bad;  // no error out-parameter
    }
}

TEST(StringHelperTest, GetParamByNameMatchesTheNameLiterally) {
    struct Case {
        const char* name;
        const char* url;
        const char* value;
    };
    const Case cases[] = {
        {"id", "http://h/p?id=42&x=1", "42"},
        {"ID", "http://h/p?id=42", "42"},  // case-insensitive
        {"x", "http://h/p?id=42&x=", ""},
        {"y", "http://h/p?id=1", ""},
        {"id", "id=7", "7"},
        {"v", "?v=a%20b", "a%20b"},  // not percent-decoded
        {"id", "?xid=1&id=2", "2"},  // a name starts after "?", "&" or the start
        {"a", "?a==5", "5"},
        {"名", "?名=值", "值"},
        {"a.b", "?axb=1&a.b=2", "2"},  // "." is a dot, not any character
        {"(", "?(=1", "1"},            // would not even compile as a pattern
        {"a\\b", "?a\\b=3", "3"},
        {"x|id", "?id=9", ""},
        {".*", "?id=9", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelper::getParamByName(c.name, c.url), c.value) << c.name << " in " << c.url;
}

TEST(StringHelperTest, LogCommandTextIsValidJsonWithStringValues) {
    struct Case {
        Json dictionary;
        const char* text;
    };
    const Case cases[] = {
        {{{"k", "v"}}, R"({"k":"v"})"},
        {Json::object(), "{}"},
        {{{"b", 1}, {"a", true}}, R"({"b":"1","a":"1"})"},    // insertion order, descriptions
        {{{"o", {{"x", "y"}}}}, R"({"o":"{\"x\":\"y\"}"})"},  // a nested object as its own text
        {{{"q", "say \"hi\"\\"}}, R"({"q":"say \"hi\"\\"})"},
        {{{"n", nullptr}, {"l", Json::array({1, 2})}}, R"({"n":"<null>","l":"[1,2]"})"},
        {Json::array({1}), "{}"},
    };
    for (const auto& c : cases) {
        const std::string text = StringHelper::JSONStringWithDictionary(c.dictionary);
        EXPECT_EQ(text, c.text) << c.dictionary;
        EXPECT_TRUE(Json::accept(text)) << text;
    }
}

TEST(StringHelperTest, WirelessCodesAreGroupedByThree) {
    struct Case {
        const char* text;
        long length;
        const char* grouped;
    };
    const Case cases[] = {
        {"123-456 789", 12, "123 456 789"},
        {"12", 12, "12"},
        {"12345678", 12, "123 456 78"},
        {"1234567890123", 12, "123 456 789 012"},
        {"a1b2c3", 6, "123"},
        {"1234", 3, "123"},
        {"", 5, ""},
        {"1234", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringHelper::stringByEncodeWirelessCode(c.text, c.length), c.grouped) << c.text;
}

TEST(StringHelperTest, PreviewableExtensions) {
    const std::pair<const char*, bool> cases[] = {{"PDF", true},    {"docx", true}, {"Jpeg", true},
                                                  {"pot", true},    {"exe", false}, {"", false},
                                                  {"tar.gz", false}};
    for (const auto& [ext, expected] : cases) EXPECT_EQ(StringHelper::canPreviewByExt(ext), expected) << ext;
}

TEST(StringHelperTest, AccountAndEmailChecks) {
    struct Case {
        const char* text;
        bool password;
        std::int32_t code;
    };
    const Case passports[] = {
        {"", false, 1},
        {"中文中文中文中", false, 0},    // seven Chinese characters: width 14
        {"中文中文中文中文", false, 2},  // eight: width 16
        {"abc", true, 2},                // a password under six units
        {"abc@def", true, 3},
        {"abcdef", true, 0},
        {"abcdefghijklmn", false, 0},   // 14 units
        {"abcdefghijklmno", false, 2},  // 15 units
        {"user_1", false, 0},
        {"中abcde", true, 3},  // no Chinese in passwords
        {"a b", false, 3},
        {"中文中文中文中a", false, 2},  // width 15
    };
    for (const auto& c : passports)
        EXPECT_EQ(StringHelper::isIllegalPassport(c.text, c.password), c.code) << c.text << " " << c.password;

    const std::pair<const char*, bool> emails[] = {{"a@b.c", true},    {"@b.c", false},   {"abc", false},
                                                   {"", false},        {"张@b.c", false}, {"a@", true},
                                                   {"a@中.com", false}};
    for (const auto& [text, expected] : emails)
        EXPECT_EQ(StringHelper::isEmailFormat(text), expected) << text;
}

TEST(StringHelperTest, PinyinOfTheFirstTenUnits) {
    kotest::FakePinyinSource pinyin;
    const std::pair<std::string, std::string> cases[] = {
        {"中文", "zhongwen"},
        {"Ab中", "abzhong"},
        {"", ""},
        {"😀", ""},                                       // walked, but nothing to spell
        {std::string("\0x", 2), std::string("\0x", 2)},  // nothing walked: the text itself
        {"中文中文中文中文中文中文", "zhongwenzhongwenzhongwenzhongwenzhongwen"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringHelper::stringToPinYin(text, pinyin), expected) << text;
    EXPECT_EQ(pinyin.seen().back().size(), 10u);
}

TEST(StringHelperTest, PinyinOrderComparesTheFirstUnits) {
    kotest::FakePinyinSource pinyin;
    struct Case {
        const char* a;
        const char* b;
        long length;
        int order;
    };
    const Case cases[] = {
        {"啊", "中", 10, -1},   {"中", "啊", 10, 1},
        {"abc", "ABC", 10, 1},  // equal keys: raw units
        {"ab", "abc", 10, -1},  {"中文", "中文", 10, 0},
        {"abcX", "abcY", 3, 0}, {"abcdefghijX", "abcdefghijY", 10, 0},
        {"b", "a", 0, 0},       {"b", "a", -4, 0},
        {"z", "中", 10, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringHelper::compareStrWithStr(c.a, c.b, c.length, pinyin), c.order) << c.a << " " << c.b;
        if (c.length == 10) {
            EXPECT_EQ(StringHelper::compareStr(c.a, c.b, pinyin), c.order) << c.a << " " << c.b;
        }
    }
}

}  // namespace
