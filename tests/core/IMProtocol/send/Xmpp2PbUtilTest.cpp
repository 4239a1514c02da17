// The converter helpers: value conversion (checked case by case and against
// the standard stream extraction it imitates), list splitting, element
// positions and counts, the element and header checks, and the pinned
// behaviour of the XML body parser.
#include "IMProtocol/send/Xmpp2PbUtil.h"

#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/xmpp/IMPacketHeader.h"
#include "support/GuardedBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <climits>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kocore {
namespace {

using ::testing::ElementsAre;

struct ValueCase {
    std::string text;
    uint32_t u32;
    uint64_t u64;
    int32_t i32;
};

TEST(Xmpp2PbUtilTest, StringToValueReadsTheLeadingDecimalNumber) {
    const std::vector<ValueCase> cases = {
        {"42", 42, 42, 42},
        {"   42", 42, 42, 42},
        {"\t\n\v\f\r7", 7, 7, 7},
        {"+42", 42, 42, 42},
        {"42abc", 42, 42, 42},
        {"0x10", 0, 0, 0},
        {"0x1F", 0, 0, 0},
        {"", 0, 0, 0},
        {"abc", 0, 0, 0},
        {"+", 0, 0, 0},
        {"- 5", 0, 0, 0},
        {"+-5", 0, 0, 0},
        {"007", 7, 7, 7},
        {"-1", UINT32_MAX, UINT64_MAX, -1},
        {"-0", 0, 0, 0},
        {"4294967295", UINT32_MAX, 4294967295ull, INT32_MAX},
        {"4294967296", UINT32_MAX, 4294967296ull, INT32_MAX},
        {"2147483648", 2147483648u, 2147483648ull, INT32_MAX},
        {"-2147483648", 2147483648u, 18446744071562067968ull, INT32_MIN},
        {"-2147483649", 2147483647u, 18446744071562067967ull, INT32_MIN},
        {"18446744073709551615", UINT32_MAX, UINT64_MAX, INT32_MAX},
        {"18446744073709551616", UINT32_MAX, UINT64_MAX, INT32_MAX},
        {"-99999999999999999999", UINT32_MAX, UINT64_MAX, INT32_MIN},
        {std::string("12\0"
                     "3",
                     4),
         12, 12, 12},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE("text: '" + c.text + "'");
        EXPECT_EQ(string_to_value<uint32_t>(c.text), c.u32);
        EXPECT_EQ(string_to_value<unsigned int>(c.text.c_str()), c.u32);
        EXPECT_EQ(string_to_value<uint64_t>(c.text), c.u64);
        EXPECT_EQ(string_to_value<unsigned long long>(c.text), c.u64);
        EXPECT_EQ(string_to_value<int32_t>(c.text), c.i32);
    }
    EXPECT_EQ(string_to_value<uint32_t>(static_cast<const char*>(nullptr)), 0u);
}

template <typename T>
T streamValue(const std::string& text) {
    T value = 0;
    std::istringstream in(text);
    in >> value;
    return value;
}

// The handlers' numbers must be what stream extraction gives: compare on
// generated texts around every limit, with signs, spaces and tails.
TEST(Xmpp2PbUtilTest, StringToValueAgreesWithStreamExtraction) {
    const std::vector<std::string> numbers = {"0",
                                              "1",
                                              "9",
                                              "10",
                                              "2147483647",
                                              "2147483648",
                                              "2147483649",
                                              "4294967295",
                                              "4294967296",
                                              "9223372036854775807",
                                              "9223372036854775808",
                                              "18446744073709551615",
                                              "18446744073709551616",
                                              "36893488147419103232",
                                              "000000000000000000000000042"};
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (const std::string& n : numbers) {
        for (const char* lead : {"", " ", "\t "}) {
            for (const char* sign : {"", "+", "-"}) {
                for (const char* tail : {"", "x", " 5", ".5", "9"})
                    texts.push_back(std::string(lead) + sign + n + tail);
            }
        }
    }
    for (int i = 0; i < 2000; ++i) {
        std::string t;
        const int len = static_cast<int>(random() % 24);
        for (int j = 0; j < len; ++j) t.push_back("0123456789+- x\t"[random() % 15]);
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        SCOPED_TRACE("text: '" + t + "'");
        EXPECT_EQ(string_to_value<unsigned int>(t), streamValue<unsigned int>(t));
        EXPECT_EQ(string_to_value<unsigned long long>(t), streamValue<unsigned long long>(t));
        EXPECT_EQ(string_to_value<int>(t), streamValue<int>(t));
    }
}

TEST(Xmpp2PbUtilTest, StringToBoolIsTrueOnlyForTheWordTrue) {
    struct Case {
        const char* text;
        bool value;
    };
    for (const Case& c : std::vector<Case>{{"TRUE", true},
                                           {"true", true},
                                           {"tRuE", true},
                                           {"1", false},
                                           {"yes", false},
                                           {"", false},
                                           {"TRUE ", false},
                                           {" true", false},
                                           {"tru", false},
                                           {"truee", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(string_to_bool(c.text), c.value);
        EXPECT_EQ(string_to_bool(std::string(c.text)), c.value);
    }
    EXPECT_FALSE(string_to_bool(static_cast<const char*>(nullptr)));
}

TEST(Xmpp2PbUtilTest, SplittingKeepsEveryEmptyPiece) {
    struct Case {
        const char* text;
        char separator;
        std::vector<std::string> pieces;
    };
    for (const Case& c : std::vector<Case>{{"1,,2", ',', {"1", "", "2"}},
                                           {",1", ',', {"", "1"}},
                                           {"1,", ',', {"1", ""}},
                                           {"", ',', {""}},
                                           {",", ',', {"", ""}},
                                           {"abc", ',', {"abc"}},
                                           {"a;b,c", ';', {"a", "b,c"}}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(split_string(c.text, c.separator), c.pieces);
    }
}

// A parsed document that lives as long as the test needs its elements.
struct Doc {
    explicit Doc(const std::string& xml) {
        rc = load_xml_body(xml.data(), static_cast<int>(xml.size()), doc);
    }
    TiXmlDocument doc;
    int rc;
};

TEST(Xmpp2PbUtilTest, ElementPositionsCountElementsOfAnyNameOnly) {
    Doc d("<msg><font/>text<!-- note --><text/><img a='1' b='2'><x/><y>t</y></img><text/></msg><other/>");
    ASSERT_EQ(d.rc, 0);
    const TiXmlElement* msg = d.doc.FirstChildElement("msg");
    const TiXmlElement* font = msg->FirstChildElement("font");
    const TiXmlElement* text1 = msg->FirstChildElement("text");
    const TiXmlElement* img = msg->FirstChildElement("img");
    const TiXmlElement* text2 = text1->NextSiblingElement("text");
    EXPECT_EQ(get_xml_element_index(msg, font), 0u);
    EXPECT_EQ(get_xml_element_index(msg, text1), 1u);
    EXPECT_EQ(get_xml_element_index(msg, img), 2u);
    EXPECT_EQ(get_xml_element_index(msg, text2), 3u);
    EXPECT_EQ(get_xml_element_index(msg, img->FirstChildElement("x")), 0xFFFFFFFFu);
    EXPECT_EQ(get_xml_element_index(msg, d.doc.FirstChildElement("other")), 0xFFFFFFFFu);
    EXPECT_EQ(get_xml_element_index(msg, nullptr), 0xFFFFFFFFu);

    EXPECT_EQ(get_child_element_count(msg), 4);
    EXPECT_EQ(get_child_element_count(font), 0);
    EXPECT_EQ(get_child_element_count(img), 2);
    EXPECT_EQ(get_attribute_count(img), 2);
    EXPECT_EQ(get_attribute_count(msg), 0);

    EXPECT_EQ(check_xml_element(img, 2, 2), kXmpp2PbOk);
    EXPECT_EQ(check_xml_element(img, 1, 2), kXmpp2PbChildCheck);
    EXPECT_EQ(check_xml_element(img, 1, 1), kXmpp2PbChildCheck);  // children are checked first
    EXPECT_EQ(check_xml_element(img, 2, 1), kXmpp2PbAttributeCheck);
}

TEST(Xmpp2PbUtilTest, HeaderCheckAllowsOnlyTheTransportParametersUnconsumed) {
    struct Case {
        std::vector<const char*> params;
        int consumed;
        bool ok;
    };
    const std::vector<Case> cases = {
        {{}, 0, true},
        {{"method", "content-length", "content-type"}, 0, true},
        {{"method", "uid"}, 0, false},
        {{"method", "uid"}, 1, true},
        {{"uid", "to"}, 1, false},
        {{"uid", "to"}, 3, true},
        {{"content-type", "retry"}, 1, true},
    };
    for (const Case& c : cases) {
        IMPacketHeader header("msg", IMPacketHeader::kTypeRequest, 1, "1.0");
        for (const char* p : c.params) header.insertParam(p, "v");
        EXPECT_EQ(is_convert_param_success(header, c.consumed), c.ok) << c.params.size() << " " << c.consumed;
    }
}

// The parser's behaviour on inputs that occur, pinned: a different parser or
// version that changes any of these would alter what the server receives.
TEST(Xmpp2PbUtilTest, XmlBodyParserBehaviourIsPinned) {
    struct Case {
        const char* label;
        std::string body;
        int rc;
    };
    const std::vector<Case> cases = {
        {"white space only", " \r\n\t ", kXmpp2PbBadXml},
        {"comment only", "<!-- nothing -->", 0},
        {"duplicate attribute", "<msg a='1' a='2'/>", kXmpp2PbBadXml},
        {"unclosed element", "<msg><text></msg>", kXmpp2PbBadXml},
        {"ends at a NUL byte", std::string("<msg/>\0<<<", 10), 0},
        {"only a NUL byte", std::string("\0<msg/>", 7), kXmpp2PbBadXml},
        {"one element", "<msg/>", 0},
        {"declaration and element", "<?xml version=\"1.0\"?><msg/>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TiXmlDocument doc;
        EXPECT_EQ(load_xml_body(c.body.data(), static_cast<int>(c.body.size()), doc), c.rc);
    }

    TiXmlDocument doc;
    EXPECT_EQ(load_xml_body("<msg/>", -1, doc), kXmpp2PbNegativeLength);
    EXPECT_EQ(load_xml_body("<msg/>", 0, doc), kXmlBodyAbsent);
    EXPECT_EQ(load_xml_body(nullptr, 0, doc), kXmlBodyAbsent);
}

TEST(Xmpp2PbUtilTest, AttributeValuesKeepTabsLineFeedsAndEntities) {
    Doc d("<text c=\"a\tb\nc  d&amp;&#x4E2D;\"/>");
    ASSERT_EQ(d.rc, 0);
    EXPECT_STREQ(d.doc.FirstChildElement("text")->Attribute("c"), "a\tb\nc  d&\xE4\xB8\xAD");
}

TEST(Xmpp2PbUtilTest, BodyIsReadOnlyUpToItsLength) {
    // No NUL after the body and nothing readable past it.
    const kotest::GuardedBuffer exact("<msg a='1'/>");
    TiXmlDocument doc;
    EXPECT_EQ(load_xml_body(exact.chars(), static_cast<int>(exact.size()), doc), 0);
    // A length that cuts the document short gives a parse error, not a read beyond.
    TiXmlDocument cut;
    EXPECT_EQ(load_xml_body(exact.chars(), 6, cut), kXmpp2PbBadXml);
}

// Texts that end inside a UTF-8 sequence or an entity, the shapes on which
// TinyXML moves past the end of its input.
const std::vector<std::string> kTruncatedTexts = {"<a>x\xF0", "<a c='\xF0", "<a>\xF0", "<!--\xF0",
                                                  "<a>&#x",   "<a c='&",    "\xF0",    "<a>x\xC2"};

int parseGuarded(const std::string& text, std::size_t padding) {
    const kotest::GuardedBuffer buffer(text + std::string(padding, '\0'));
    TiXmlDocument doc;
    doc.Parse(buffer.chars(), nullptr, TIXML_ENCODING_UTF8);
    return doc.Error() ? 1 : 0;
}

TEST(Xmpp2PbUtilTest, ParsingTruncatedUtf8StaysInsideThePadding) {
    for (const std::string& text : kTruncatedTexts) {
        SCOPED_TRACE(text);
        parseGuarded(text, kXmlParsePadding);  // an over-read hits the guard page
        TiXmlDocument doc;
        EXPECT_EQ(load_xml_body(text.data(), static_cast<int>(text.size()), doc),
                  text == "<!--\xF0" ? kXmpp2PbOk : kXmpp2PbBadXml);
    }
}

// Why the padding exists: with only the terminating NUL the parser reads
// beyond the end of its input.
TEST(Xmpp2PbUtilDeathTest, ParserReadsPastASingleTerminatingNul) {
    EXPECT_DEATH(parseGuarded(kTruncatedTexts[0], 1), "");
}

}  // namespace
}  // namespace kocore
