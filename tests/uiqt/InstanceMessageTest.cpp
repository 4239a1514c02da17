// The instance channel's line and zantoko's command line: what another
// process may send is accepted only whole and well-formed.
#include "UI/qt/InstanceCommandLine.h"
#include "UI/qt/InstanceMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace instance_message_test {

using ko::InstanceMessage;
using ko::InstanceVerb;

struct GoodLine {
    std::string line;
    InstanceMessage expected;
};

TEST(InstanceMessageTest, AcceptsAWellFormedLineOfEachVerb) {
    const std::vector<GoodLine> cases = {
        {R"({"verb":"url","argument":"ko://chat?uid=7","activationToken":"tok-1"})",
         {InstanceVerb::url, "ko://chat?uid=7", "tok-1"}},
        {R"({"verb":"url","argument":"KO://x"})", {InstanceVerb::url, "KO://x", ""}},
        {R"({"verb":"reopen"})", {InstanceVerb::reopen, "", ""}},
        {R"({"verb":"show","argument":"","activationToken":"startup_id_1"})",
         {InstanceVerb::show, "", "startup_id_1"}},
        {R"({"verb":"screenshot","future":1})", {InstanceVerb::screenshot, "", ""}},
        {R"({"verb":"url","argument":"ko://\u4f60\u597d"})",
         {InstanceVerb::url, "ko://\xe4\xbd\xa0\xe5\xa5\xbd", ""}},
    };
    for (const GoodLine& c : cases) {
        SCOPED_TRACE(c.line);
        auto parsed = InstanceMessage::parse(c.line);
        ASSERT_TRUE(std::holds_alternative<InstanceMessage>(parsed))
            << std::get<ko::Error>(parsed).describe();
        EXPECT_EQ(std::get<InstanceMessage>(parsed), c.expected);
    }
}

TEST(InstanceMessageTest, RefusesEveryMalformedLineWithItsReason) {
    const std::string nearLimitUrl = "ko://" + std::string(InstanceMessage::kMaxLineBytes, 'a');
    const std::vector<std::pair<std::string, int>> cases = {
        {"{\"verb\":\"url\",\"argument\":\"" + nearLimitUrl + "\"}", InstanceMessage::kTooLong},
        {"", InstanceMessage::kBadJson},
        {"garbage", InstanceMessage::kBadJson},
        {R"({"verb":"url","argument":"ko://x")", InstanceMessage::kBadJson},
        {"{\"verb\":\"url\",\"argument\":\"ko://\xff\xfe\"}", InstanceMessage::kBadJson},
        {R"({"verb":"quit"})", InstanceMessage::kUnknownVerb},
        {R"({"verb":"URL","argument":"ko://x"})", InstanceMessage::kUnknownVerb},
        {R"(["url","ko://x"])", InstanceMessage::kWrongType},
        {R"("url")", InstanceMessage::kWrongType},
        {R"({"argument":"ko://x"})", InstanceMessage::kWrongType},
        {R"({"verb":1})", InstanceMessage::kWrongType},
        {R"({"verb":"url","argument":["ko://x"]})", InstanceMessage::kWrongType},
        {R"({"verb":"show","activationToken":42})", InstanceMessage::kWrongType},
        {R"({"verb":"url","argument":"ko://x\nFAKE LOG LINE"})", InstanceMessage::kBadText},
        {R"({"verb":"url","argument":"ko://x\u0000y"})", InstanceMessage::kBadText},
        {R"({"verb":"show","activationToken":"a\u001bb"})", InstanceMessage::kBadText},
        {R"({"verb":"url","argument":"ko://x\u007f"})", InstanceMessage::kBadText},
        {R"({"verb":"url","argument":"https://evil.example/"})", InstanceMessage::kBadUrl},
        {R"({"verb":"url","argument":"ko:"})", InstanceMessage::kBadUrl},
        {R"({"verb":"url"})", InstanceMessage::kBadUrl},
    };
    for (const auto& [line, code] : cases) {
        SCOPED_TRACE(line.substr(0, 80));
        auto parsed = InstanceMessage::parse(line);
        ASSERT_TRUE(std::holds_alternative<ko::Error>(parsed));
        const ko::Error& error = std::get<ko::Error>(parsed);
        EXPECT_EQ(error.domain, InstanceMessage::kErrorDomain);
        EXPECT_EQ(error.code, code) << error.message;
        EXPECT_FALSE(error.message.empty());
    }
}

TEST(InstanceMessageTest, ALineAtTheLimitIsAcceptedAndOneByteMoreIsNot) {
    InstanceMessage message{InstanceVerb::url, "ko://", ""};
    const std::size_t overhead = message.toLine().size();
    message.argument += std::string(InstanceMessage::kMaxLineBytes - overhead, 'a');
    ASSERT_EQ(message.toLine().size(), InstanceMessage::kMaxLineBytes);
    EXPECT_TRUE(std::holds_alternative<InstanceMessage>(InstanceMessage::parse(message.toLine())));
    message.argument += 'a';
    EXPECT_TRUE(std::holds_alternative<ko::Error>(InstanceMessage::parse(message.toLine())));
}

TEST(InstanceMessageTest, EveryVerbSurvivesTheLineWithQuotesAndBackslashesInItsValues) {
    for (InstanceVerb verb :
         {InstanceVerb::url, InstanceVerb::reopen, InstanceVerb::show, InstanceVerb::screenshot}) {
        const InstanceMessage message{verb, verb == InstanceVerb::url ? R"(ko://a"b\c$(x))" : "", R"(t"o\k)"};
        SCOPED_TRACE(InstanceMessage::verbName(verb));
        const std::string line = message.toLine();
        EXPECT_EQ(line.find('\n'), std::string::npos);
        auto parsed = InstanceMessage::parse(line);
        ASSERT_TRUE(std::holds_alternative<InstanceMessage>(parsed));
        EXPECT_EQ(std::get<InstanceMessage>(parsed), message);
    }
}

TEST(InstanceCommandLineTest, TurnsTheArgumentsIntoAtMostOneRequest) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<InstanceMessage> expected;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{"ko://chat/1"}, InstanceMessage{InstanceVerb::url, "ko://chat/1", ""}},
        {{"--reopen"}, InstanceMessage{InstanceVerb::reopen, "", ""}},
        {{"--show"}, InstanceMessage{InstanceVerb::show, "", ""}},
        {{"--screenshot"}, InstanceMessage{InstanceVerb::screenshot, "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        auto parsed = ko::InstanceCommandLine::parse(c.arguments);
        ASSERT_TRUE((std::holds_alternative<std::optional<InstanceMessage>>(parsed)));
        EXPECT_EQ(std::get<std::optional<InstanceMessage>>(parsed), c.expected);
    }
}

TEST(InstanceCommandLineTest, RefusesUnknownOptionsForeignLinksAndSecondRequests) {
    const std::vector<std::vector<std::string>> cases = {
        {"--url"},
        {"--quit"},
        {"-show"},
        {"http://example.com"},
        {"/tmp/file"},
        {"ko://a\nb"},
        {"ko://a", "ko://b"},
        {"--show", "--reopen"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments[0]);
        auto parsed = ko::InstanceCommandLine::parse(arguments);
        ASSERT_TRUE(std::holds_alternative<ko::Error>(parsed));
        EXPECT_FALSE(std::get<ko::Error>(parsed).message.empty());
    }
}

TEST(InstanceCommandLineTest, TheActivationTokenPrefersTheWaylandOneOverTheStartupId) {
    setenv("DESKTOP_STARTUP_ID", "x11-id", 1);
    setenv("XDG_ACTIVATION_TOKEN", "wayland-token", 1);
    EXPECT_EQ(ko::InstanceCommandLine::activationTokenFromEnvironment(), "wayland-token");
    unsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(ko::InstanceCommandLine::activationTokenFromEnvironment(), "x11-id");
    unsetenv("DESKTOP_STARTUP_ID");
    EXPECT_EQ(ko::InstanceCommandLine::activationTokenFromEnvironment(), "");
}

}  // namespace instance_message_test
