#include "IMProtocol/xmpp/LoginResponse.h"
#include "IMProtocol/xmpp/LoginVerifyResponse.h"
#include "IMProtocol/xmpp/UserQueryResponse.h"

#include "core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kocore::BaseResponse;

std::shared_ptr<BaseResponse> parse(const std::string& text, int64_t logid = 0) {
    auto parsed = BaseResponse::parserResponse(text, logid);
    EXPECT_NE(parsed, nullptr) << text;
    return parsed;
}

bool logHas(const std::vector<std::string>& lines, const std::string& needle) {
    for (const auto& line : lines)
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

TEST(LoginResponseTest, TheExampleAnswer) {
    kotest::CoreLogCapture log;
    const kocore::LoginResponse r(parse("login 7.0 A 12\r\ncode:200\r\n\r\n<login imid=\"5\"/>", 991));
    EXPECT_EQ(r.code(), 200);
    EXPECT_EQ(r.seqNum(), 12);
    EXPECT_EQ(r.packetType(), "A");
    EXPECT_EQ(r.imid, "5");
    EXPECT_EQ(r.logid(), 991);
    EXPECT_EQ(r.logId(), 0);  // the base's own log id is not copied
    EXPECT_EQ(log.lines(), std::vector<std::string>{"LoginResponse statusCode:200"});
}

TEST(LoginResponseTest, ReadsEveryAttributeAndHintsOnlyFor404) {
    const std::string body =
        "<login imid=\"5\" server_time=\"1000\" firstuse=\"1\" visible_ip=\"1.2.3.4\" priority=\"20\" "
        "zantoer=\"0\" zantoer_info=\"i\" ztuss=\"ZT-secret\" ptoken=\"PT-secret\" stoken=\"ST-secret\" "
        "sessionid=\"SID-secret\" kouss=\"KS-secret\" acc_token=\"AC-secret\" account=\"bob\" "
        "hint_url=\"https://h.example\" fail_hint=\"locked\" need_real_name=\"1\"/>";
    kotest::CoreLogCapture log;
    for (int code : {200, 404}) {
        SCOPED_TRACE(code);
        const kocore::LoginResponse r(
            parse("login 7.0 A 1\r\ncode:" + std::to_string(code) + "\r\ncontent-type:text\r\n\r\n" + body));
        EXPECT_EQ(r.server_time, "1000");
        EXPECT_EQ(r.visible_ip, "1.2.3.4");
        EXPECT_EQ(r.zantoer_info, "i");
        EXPECT_EQ(r.sessionid, "SID-secret");
        EXPECT_EQ(r.acc_token, "AC-secret");
        EXPECT_EQ(r.account, "bob");
        EXPECT_EQ(r.contentType(), "text");
        EXPECT_EQ(r.hint_url, code == 404 ? "https://h.example" : "");
        EXPECT_EQ(r.fail_hint, code == 404 ? "locked" : "");
        EXPECT_EQ(r.need_real_name, code == 404 ? "1" : "");
    }
    for (const char* secret : {"ZT-secret", "PT-secret", "ST-secret", "SID-secret", "KS-secret", "AC-secret"})
        EXPECT_FALSE(logHas(log.lines(), secret)) << secret;
}

TEST(LoginResponseTest, AnUnreadableBodyKeepsTheCode) {
    for (const char* body : {"<login imid=\"5\"", "<other imid=\"5\"/>", "not xml at all"}) {
        SCOPED_TRACE(body);
        const kocore::LoginResponse r(parse(std::string("login 7.0 A 2\r\ncode:402\r\n\r\n") + body));
        EXPECT_EQ(r.code(), 402);
        EXPECT_EQ(r.imid, "");
    }
    const kocore::LoginResponse none(nullptr);
    EXPECT_EQ(none.code(), 0);
}

TEST(LoginResponseTest, AControlCharacterReferenceDoesNotSpoilTheBody) {
    const kocore::LoginResponse r(
        parse("login 7.0 A 3\r\ncode:200\r\n\r\n<login imid=\"7\" zantoer_info=\"a&#x1f;b\"/>"));
    EXPECT_EQ(r.imid, "7");
    EXPECT_EQ(r.zantoer_info, "a;b");
}

TEST(LoginVerifyResponseTest, ReadsTheCodeAndLogsItOnlyMasked) {
    kotest::CoreLogCapture log;
    const kocore::LoginVerifyResponse r(
        parse("security 3.0 A 17\r\ncode:200\r\nlid_type:1\r\ntype:x\r\n\r\n"
              "<verify v_url=\"https://v.example/p\" v_time=\"1700\" v_period=\"300\" v_code=\"Q7z9\"/>"));
    EXPECT_EQ(r.code(), 200);
    EXPECT_EQ(r.seqNum(), 17);
    EXPECT_EQ(r.lid_type, "1");
    EXPECT_EQ(r.v_url, "https://v.example/p");
    EXPECT_EQ(r.v_time, "1700");
    EXPECT_EQ(r.v_period, "300");
    EXPECT_EQ(r.v_code, "Q7z9");
    EXPECT_TRUE(r.headers().empty());  // the header map is not copied
    const auto lines = log.lines();
    EXPECT_TRUE(logHas(lines, "lid_type:1"));
    EXPECT_TRUE(logHas(lines, "v_code:****** "));
    EXPECT_FALSE(logHas(lines, "Q7z9"));
}

TEST(LoginVerifyResponseTest, NoVerifyElementLeavesTheValuesEmpty) {
    const kocore::LoginVerifyResponse r(parse("security 3.0 A 1\r\ncode:405\r\n\r\n<login/>"));
    EXPECT_EQ(r.code(), 405);
    EXPECT_EQ(r.v_code, "");
    EXPECT_EQ(r.lid_type, "");
}

TEST(UserQueryResponseTest, ReadsTheKeyWithoutLoggingIt) {
    struct Case {
        const char* body;
        const char* key;
        const char* logLine;  // expected line, or nullptr for none
    };
    const Case cases[] = {
        {"<user><account key=\"K-secret\"/></user>", "K-secret", nullptr},
        {"<user/>", "", nullptr},
        {"<other/>", "", "UserQueryResponse: user node NULL"},
        {"<user", "", "UserQueryResponse line 35"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        kotest::CoreLogCapture log;
        const kocore::UserQueryResponse r(
            parse(std::string("user 1.0 A 4\r\nmethod:query\r\ncode:200\r\n\r\n") + c.body));
        EXPECT_EQ(r.key, c.key);
        EXPECT_FALSE(logHas(log.lines(), "K-secret"));
        if (c.logLine)
            EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine});
        else
            EXPECT_TRUE(log.lines().empty());
    }
}

}  // namespace
