// The text packet header: parse cases from a buffer whose end is a guard page
// (so no case may read past its length), the written form, round trips and
// the param operations.
#include "IMProtocol/xmpp/IMPacketHeader.h"

#include "support/GuardedBuffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kocore {
namespace {

using Params = std::vector<std::pair<std::string, std::string>>;

IMPacketHeader makeHeader(const std::string& command, int type, uint32_t seq, const std::string& version,
                          const Params& params = {}) {
    IMPacketHeader h(command, type, seq, version);
    for (const auto& [name, value] : params) h.insertParam(name, value);
    return h;
}

constexpr unsigned kUpToEnd = ~0u;  // consumed must equal the input length

struct ParseCase {
    const char* label;
    std::string input;
    int rc;
    unsigned consumed;        // checked on success; kUpToEnd for the whole input
    IMPacketHeader expected;  // checked on success
};

std::vector<ParseCase> parseCases() {
    using H = IMPacketHeader;
    const std::string spec = "msg 1.0 r 12\r\nmethod: msg_request \r\nContent-Length:5\r\n\r\n";
    return {
        {"request with trimmed value and colon-ended name", spec + "hello", 0, unsigned(spec.size()),
         makeHeader("msg", H::kTypeRequest, 12, "1.0", {{"method", "msg_request"}, {"content-length", "5"}})},
        {"three tokens", "msg 1.0 R\r\n\r\n", -1, 0, {}},
        {"unknown type letter", "msg 1.0 X 1\r\n\r\n", -1, 0, {}},
        {"two-letter type", "msg 1.0 RA 1\r\n\r\n", -1, 0, {}},
        {"sequence not a number", "msg 1.0 R abc\r\n\r\n", -1, 0, {}},
        {"sequence with a sign", "msg 1.0 R -1\r\n\r\n", -1, 0, {}},
        {"digits then letters", "msg 1.0 A 12x\r\n\r\n", 0, kUpToEnd,
         makeHeader("msg", H::kTypeAck, 12, "1.0")},
        {"largest sequence", "msg 1.0 N 4294967295\r\n", 0, kUpToEnd,
         makeHeader("msg", H::kTypeNotify, 4294967295u, "1.0")},
        {"sequence out of range", "msg 1.0 N 4294967296\r\n\r\n", -1, 0, {}},
        {"huge sequence", "msg 1.0 N 99999999999999999999999\r\n\r\n", -1, 0, {}},
        {"duplicate name after lower-casing", "user 1.0 R 1\r\nuid: 1\r\nUID: 2\r\n\r\n", -1, 0, {}},
        {"header line without colon", "user 1.0 R 1\r\nuid 1\r\n\r\n", -1, 0, {}},
        {"white-space-only header line", "user 1.0 R 1\r\n   \r\n\r\n", -1, 0, {}},
        {"header ends with the buffer", "user 1.0 R 1\r\nuid: 1", 0, kUpToEnd,
         makeHeader("user", H::kTypeRequest, 1, "1.0", {{"uid", "1"}})},
        {"first line only, no line end", "user 1.0 R 1", 0, kUpToEnd,
         makeHeader("user", H::kTypeRequest, 1, "1.0")},
        {"LF line ends", "msg 1.0 a 3\nuid: 5\n\nbody", 0, 20,
         makeHeader("msg", H::kTypeAck, 3, "1.0", {{"uid", "5"}})},
        {"body is not parsed", "msg 1.0 R 3\r\n\r\nno colon here\r\nuid:1\r\nuid:1\r\n", 0, 15,
         makeHeader("msg", H::kTypeRequest, 3, "1.0")},
        {"only one CR before LF is dropped", "msg 1.0 R 3\r\nuid:1\r\n\r\r\nbody", -1, 0, {}},
        {"colon ends first-line tokens", "msg:1.0:R:7\r\n", 0, kUpToEnd,
         makeHeader("msg", H::kTypeRequest, 7, "1.0")},
        {"leading colon belongs to the token", ": 1.0 N 2\r\n", 0, kUpToEnd,
         makeHeader(":", H::kTypeNotify, 2, "1.0")},
        {"leading blanks and extra tokens", " \t msg  1.0\tR   9 extra tokens\r\n", 0, kUpToEnd,
         makeHeader("msg", H::kTypeRequest, 9, "1.0")},
        {"NUL where a token should start", std::string("msg 1.0 \0 R 1\r\n", 15), -1, 0, {}},
        {"NUL ends a token", std::string("msg\0001.0 R 1\r\n", 13), 0, kUpToEnd,
         makeHeader("msg", H::kTypeRequest, 1, "1.0")},
        {"name, skipped text, value with colons", "get 2 R 1\r\nUrl x: http://h:80/a \r\nA:\r\n", 0, kUpToEnd,
         makeHeader("get", H::kTypeRequest, 1, "2", {{"url", "http://h:80/a"}, {"a", ""}})},
        {"empty input", "", -1, 0, {}},
        {"empty first line", "\r\nmsg 1.0 R 1\r\n", -1, 0, {}},
        {"CR at the very end", "msg 1.0 R 1\r", 0, kUpToEnd, makeHeader("msg", H::kTypeRequest, 1, "1.0")},
    };
}

TEST(IMPacketHeaderTest, ParseCasesReadNothingPastTheirLength) {
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.label);
        kotest::GuardedBuffer buffer(c.input);
        IMPacketHeader header;
        unsigned consumed = 12345;
        ASSERT_EQ(header.parse(buffer.data(), unsigned(buffer.size()), consumed), c.rc);
        if (c.rc != 0) continue;
        EXPECT_EQ(consumed, c.consumed == kUpToEnd ? unsigned(c.input.size()) : c.consumed);
        EXPECT_EQ(header, c.expected);
    }
}

TEST(IMPacketHeaderTest, ParseOfNullBufferFails) {
    IMPacketHeader header;
    unsigned consumed = 7;
    EXPECT_EQ(header.parse(nullptr, 10, consumed), -1);
    EXPECT_EQ(consumed, 0u);
}

TEST(IMPacketHeaderTest, ParseReplacesParamsOfAReusedHeader) {
    IMPacketHeader header;
    unsigned consumed = 0;
    const std::string first = "user 1.0 R 1\r\nuid: 1\r\nold: x\r\n\r\n";
    const std::string second = "user 1.0 R 2\r\nuid: 2\r\n\r\n";
    ASSERT_EQ(header.parse(first.data(), unsigned(first.size()), consumed), 0);
    ASSERT_EQ(header.parse(second.data(), unsigned(second.size()), consumed), 0);
    EXPECT_EQ(header, makeHeader("user", IMPacketHeader::kTypeRequest, 2, "1.0", {{"uid", "2"}}));
}

TEST(IMPacketHeaderTest, GetTokenStopsAtTheLength) {
    const std::string line = "  ab:cd";
    unsigned start = 0, length = 0, next = 0;
    ASSERT_EQ(get_token(reinterpret_cast<const unsigned char*>(line.data()), 4, 0, start, length, next), 0);
    EXPECT_EQ(start, 2u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(next, 4u);  // no delimiter inside the length: next stays at it
    EXPECT_EQ(get_token(reinterpret_cast<const unsigned char*>(line.data()), 4, next, start, length, next),
              -1);
}

TEST(IMPacketHeaderTest, FormatWritesFirstLineAndParamsInByteOrder) {
    struct Case {
        const char* label;
        IMPacketHeader header;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"notification with params", makeHeader("user", 3, 7, "1.0", {{"uid", "5"}, {"method", "query"}}),
         "user 1.0 N 7\r\nmethod:query\r\nuid:5\r\n"},
        {"unknown type writes no letter", makeHeader("user", 9, 0, "1.0"), "user 1.0  0\r\n"},
        {"upper case sorts first", makeHeader("q", 1, 4294967295u, "2", {{"b", "1"}, {"a", "2"}, {"Z", "3"}}),
         "q 2 R 4294967295\r\nZ:3\r\na:2\r\nb:1\r\n"},
        {"empty header", IMPacketHeader(), "   0\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string out = "previous content";
        c.header.formatToString(out);
        EXPECT_EQ(out, c.text);
        std::ostringstream os;
        os << c.header;
        EXPECT_EQ(os.str(), c.text);
    }
}

TEST(IMPacketHeaderTest, ParseOfFormatGivesTheSameHeader) {
    const std::vector<IMPacketHeader> headers = {
        makeHeader("msg", 1, 0, "1.0"),
        makeHeader("msg", 2, 4294967295u, "1.0",
                   {{"method", "msg_request"}, {"content-length", "17"}, {"retry_id", "a:b:c"}}),
        makeHeader("topic", 3, 42, "2.1", {{"empty", ""}, {"subject", "hello  world"}}),
    };
    for (const IMPacketHeader& h : headers) {
        std::string text;
        h.formatToString(text);
        SCOPED_TRACE(text);
        IMPacketHeader parsed;
        unsigned consumed = 0;
        ASSERT_EQ(parsed.parse(text.data(), unsigned(text.size()), consumed), 0);
        EXPECT_EQ(consumed, text.size());
        EXPECT_EQ(parsed, h);
    }
}

TEST(IMPacketHeaderTest, SetParamReplacesInsertParamKeeps) {
    IMPacketHeader h;
    EXPECT_EQ(h.insertParam("uid", "1"), 0);
    EXPECT_EQ(h.insertParam("uid", "2"), 1);
    EXPECT_EQ(h.getParam("uid"), "1");
    EXPECT_EQ(h.setParam("uid", "3"), 0);
    EXPECT_EQ(h.getParam("uid"), "3");
    EXPECT_EQ(h.setParam("Uid", "4"), 0);  // stored as given, looked up exactly
    EXPECT_EQ(h.getParam("uid"), "3");
    EXPECT_EQ(h.getParam("Uid"), "4");
    EXPECT_EQ(h.params().size(), 2u);
}

TEST(IMPacketHeaderTest, AbsentParamIsOneSharedEmptyString) {
    IMPacketHeader a, b;
    a.setParam("x", "1");
    EXPECT_EQ(a.getParam("y"), "");
    EXPECT_EQ(&a.getParam("y"), &b.getParam("z"));
    EXPECT_FALSE(a.hasParam("y"));
    EXPECT_TRUE(a.hasParam("x"));
}

struct Streamable {
    int v;
};
std::ostream& operator<<(std::ostream& os, const Streamable& s) {
    return os << "s" << s.v;
}

enum class Kind : uint8_t { kFive = 5 };

TEST(IMPacketHeaderTest, TemplateSetParamWritesLikeTheStreamOperator) {
    IMPacketHeader h;
    h.setParam("u64", uint64_t{18446744073709551615u});
    h.setParam("neg", -5);
    h.setParam("flag", true);
    h.setParam("letter", 'x');
    h.setParam("ratio", 1.5);
    h.setParam("third", 1.0 / 3);
    h.setParam("kind", Kind::kFive);
    h.setParam("custom", Streamable{3});
    h.setParam("literal", "text");

    for (const auto& [name, value] : h.params()) {
        SCOPED_TRACE(name);
        if (name == "literal") continue;
        std::ostringstream os;
        if (name == "u64") os << uint64_t{18446744073709551615u};
        if (name == "neg") os << -5;
        if (name == "flag") os << true;
        if (name == "letter") os << 'x';
        if (name == "ratio") os << 1.5;
        if (name == "third") os << 1.0 / 3;
        if (name == "kind") os << 5;
        if (name == "custom") os << Streamable{3};
        EXPECT_EQ(value, os.str());
    }
    EXPECT_EQ(h.getParam("literal"), "text");
    EXPECT_EQ(h.getParam("third"), "0.333333");
}

TEST(IMPacketHeaderTest, TypeLettersAreExact) {
    const std::vector<std::pair<std::string, int>> letters = {
        {"R", 1}, {"A", 2}, {"N", 3}, {"r", 0}, {"X", 0}, {"", 0}, {"RR", 0}, {std::string(1, '\0'), 0}};
    for (const auto& [letter, type] : letters) EXPECT_EQ(IMPacketHeader::parseType(letter), type) << letter;

    for (int type : {1, 2, 3}) {
        std::string out;
        EXPECT_EQ(IMPacketHeader::formatType(type, out), 0);
        EXPECT_EQ(IMPacketHeader::parseType(out), type);
    }
    for (int type : {0, 4, -1}) {
        std::string out = "kept";
        EXPECT_EQ(IMPacketHeader::formatType(type, out), -1);
        EXPECT_EQ(out, "kept");
    }
}

}  // namespace
}  // namespace kocore
