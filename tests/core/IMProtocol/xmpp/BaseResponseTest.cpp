#include "IMProtocol/xmpp/BaseResponse.h"

#include "support/GuardedBuffer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using kocore::BaseResponse;

struct Expected {
    std::string command, version, type;
    int32_t seq = 0;
    std::string method;
    int32_t code = 0;
    int32_t contentLength = 0;
    std::string contentType;
    std::string body;
    std::optional<std::string> rawBody;  // nullopt: no raw body
    std::map<std::string, std::string> headers;
};

struct Case {
    const char* name;
    std::string packet;
    std::optional<Expected> expected;  // nullopt: the parse fails
};

const std::string kLoginBody = "<login imid=\"5\"/>";

const Case kCases[] = {
    {"a login answer", "login 7.0 A 12\r\ncode:200\r\n\r\n" + kLoginBody,
     Expected{"login", "7.0", "A", 12, "", 200, 0, "", kLoginBody, kLoginBody, {}}},
    {"named headers go to fields, the rest to the map",
     "login 7.0 N 3 extra words\r\nmethod:kickout\r\ncode: 418\r\ncontent-length:+7\r\n"
     "content-type:text\r\nreason:other device\r\nfrom_plat:2\r\nreason:second\r\n\r\n",
     Expected{"login",
              "7.0",
              "N",
              3,
              "kickout",
              418,
              7,
              "text",
              "",
              "",
              {{"reason", "other device"}, {"from_plat", "2"}}}},
    {"split at the first colon only", "x 1 A 1\r\nv_url:a:b\r\nhost: h:8080 \r\n",
     Expected{"x", "1", "A", 1, "", 0, 0, "", "", std::nullopt, {{"v_url", "a:b"}, {"host", " h:8080"}}}},
    {"empty values are valid", "login 7.0 N 9\r\nmethod:kickout\r\nreason:\r\nclear_acc:\r\n\r\n",
     Expected{"login", "7.0", "N", 9, "kickout", 0, 0, "", "", "", {{"reason", ""}, {"clear_acc", ""}}}},
    {"no blank line: headers only, no body", "user 1.0 A 4\ncode:200\nkey:value",
     Expected{"user", "1.0", "A", 4, "", 200, 0, "", "", std::nullopt, {{"key", "value"}}}},
    {"tabs, LF line ends and blank lines", "  a\t2.0  A\t-5\n\n\nk:v\r\n\r\n",
     Expected{"a", "2.0", "A", -5, "", 0, 0, "", "", "", {{"k", "v"}}}},
    {"numbers: junk reads as 0, sequence wraps like the counter", "a 1 A 3000000000\r\ncode:abc\r\n",
     Expected{"a", "1", "A", -1294967296, "", 0, 0, "", "", std::nullopt, {}}},
    {"control-character references are dropped from the body",
     "a 1 A 1\r\n\r\na&#x1f;b&#x20;c&#X1f;d&#x0A;e&#x2",
     Expected{
         "a", "1", "A", 1, "", 0, 0, "", "a;b&#x20;c&#X1f;d;e&#x2", "a&#x1f;b&#x20;c&#X1f;d&#x0A;e&#x2", {}}},
    {"a header line without a colon fails the packet", "login 7.0 A 1\r\ncode:200\r\nbroken\r\n\r\n",
     std::nullopt},
    {"a first line of three words fails", "login 7.0 A\r\ncode:200\r\n\r\n", std::nullopt},
    {"an empty packet fails", "", std::nullopt},
    {"only blank lines fail", "\r\n\r\n", std::nullopt},
    {"a line of blanks between headers fails", "a 1 A 1\r\n  \t \r\nk:v\r\n\r\n", std::nullopt},
    {"a first line of white space only fails", "\v\f\r\nk:v\r\n\r\n", std::nullopt},
    {"white space around the header and its lines, a fifth word and a repeated key",
     " \t\r\n x  1 N 2 extra words \r\n k: v \r\n\n\rk:w\r\ncode: 7 \r\n\r\n body ",
     Expected{"x", "1", "N", 2, "", 7, 0, "", " body ", " body ", {{"k", " v"}}}},
    {"a form feed inside a word is no word break", "a\f1 b A 3\r\n\r\n",
     Expected{"a\f1", "b", "A", 3, "", 0, 0, "", "", "", {}}},
};

void expectFields(const BaseResponse& r, const Expected& e) {
    EXPECT_EQ(r.command(), e.command);
    EXPECT_EQ(r.version(), e.version);
    EXPECT_EQ(r.packetType(), e.type);
    EXPECT_EQ(r.seqNum(), e.seq);
    EXPECT_EQ(r.method(), e.method);
    EXPECT_EQ(r.code(), e.code);
    EXPECT_EQ(r.contentLength(), e.contentLength);
    EXPECT_EQ(r.contentType(), e.contentType);
    EXPECT_EQ(r.body(), e.body);
    EXPECT_EQ(r.headers(), e.headers);
}

TEST(BaseResponseTest, ParsesTheTableFromBytesAndFromText) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Bytes placed right before an unreadable page: no read past the length.
        kotest::GuardedBuffer guarded(c.packet);
        const auto fromBytes =
            BaseResponse::parserResponse(guarded.chars(), static_cast<int>(guarded.size()), 77);
        const auto fromText = BaseResponse::parserResponse(c.packet, 78);
        if (!c.expected) {
            EXPECT_EQ(fromBytes, nullptr);
            EXPECT_EQ(fromText, nullptr);
            continue;
        }
        ASSERT_NE(fromBytes, nullptr);
        ASSERT_NE(fromText, nullptr);
        expectFields(*fromBytes, *c.expected);
        expectFields(*fromText, *c.expected);
        EXPECT_EQ(fromBytes->logId(), 77);
        EXPECT_EQ(fromText->logId(), 78);
        EXPECT_EQ(fromText->rawBody(), nullptr);
        if (c.expected->rawBody) {
            ASSERT_NE(fromBytes->rawBody(), nullptr);
            EXPECT_EQ(std::string(fromBytes->rawBody(), fromBytes->rawBodyLength()), *c.expected->rawBody);
            EXPECT_EQ(fromBytes->rawBody()[fromBytes->rawBodyLength()], '\0');
        } else {
            EXPECT_EQ(fromBytes->rawBody(), nullptr);
            EXPECT_EQ(fromBytes->rawBodyLength(), 0);
        }
    }
}

TEST(BaseResponseTest, NamedHeadersAreNotInTheMap) {
    const auto r = BaseResponse::parserResponse("login 7.0 N 1\r\nmethod:kickout\r\nreason:x\r\n\r\n", 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getHeadValue("method"), "");
    EXPECT_EQ(r->getHeadValue("reason"), "x");
    EXPECT_EQ(r->getHeadValue("Reason"), "");  // keys compare exactly
    EXPECT_EQ(r->getHeadValue("missing"), "");
}

TEST(BaseResponseTest, RawBodyKeepsBytesAfterAZeroThatEndsTheText) {
    const std::string packet("a 1 A 1\r\n\r\nab\0cd", 16);
    const auto r = BaseResponse::parserResponse(packet.data(), static_cast<int>(packet.size()), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->body(), "ab");
    EXPECT_EQ(r->rawBodyLength(), 5);
    EXPECT_EQ(std::string(r->rawBody(), 5), std::string("ab\0cd", 5));

    // A zero byte inside the header text ends it before any blank line.
    const std::string early("a 1 A 1\0\r\n\r\nbody", 16);
    const auto cut = BaseResponse::parserResponse(early.data(), static_cast<int>(early.size()), 0);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->body(), "");
    EXPECT_EQ(cut->rawBody(), nullptr);
}

TEST(BaseResponseTest, RefusesNullAndNonPositiveLengths) {
    EXPECT_EQ(BaseResponse::parserResponse(nullptr, 10, 0), nullptr);
    EXPECT_EQ(BaseResponse::parserResponse("a 1 A 1", 0, 0), nullptr);
    EXPECT_EQ(BaseResponse::parserResponse("a 1 A 1", -3, 0), nullptr);
}

TEST(BaseResponseTest, FilterTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"a&#x1f;b", "a;b"},
        {"&#x00;&#x1F;&#x10;", ";;;"},
        {"&#x20;", "&#x20;"},
        {"&#X1f;", "&#X1f;"},
        {"&#x1g;", "&#x1g;"},
        {"&#x1", "&#x1"},
        {"&#x1&#x1ff;", "&#x1f;"},  // one pass: what the removal joins stays
        {"", ""},
    };
    for (const auto& [input, output] : cases)
        EXPECT_EQ(BaseResponse::filtrationString(input), output) << input;
}

}  // namespace
