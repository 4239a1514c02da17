#include "Biz/Util/MiscHelper.h"

#include "Biz/interfaces/ILinkConfirmation.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ko::MiscHelper;
using Json = nlohmann::ordered_json;

MiscHelper::LinkServices linksTestServices() {
    MiscHelper::LinkServices services;
    services.imWebHost = "im.zantoko.test";
    services.xpcHost = "xpc.zantoko.test";
    services.toolHost = "tools.zantoko.test";
    return services;
}

class LinksTestConfirmation : public ko::ILinkConfirmation {
public:
    bool allow = false;
    std::vector<std::string> asked;
    bool confirmOpenLink(const std::string& url) override {
        asked.push_back(url);
        return allow;
    }
};

TEST(MiscHelperLinksTest, ClassifiesLinks) {
    const auto services = linksTestServices();
    const std::vector<std::pair<std::string, int>> cases = {
        {"www.example.com", MiscHelper::kLinkWebNoScheme},
        {"someone@example.com", MiscHelper::kLinkEmail},
        {"MAILTO:someone", MiscHelper::kLinkEmail},
        {"zanto://chat?id=1", MiscHelper::kLinkProductScheme},
        {"https://other.test/?from=im.zantoko.test", MiscHelper::kLinkImWebPage},
        {"ftp://files.example.com/a", MiscHelper::kLinkOther},
        {"HTTP://EXAMPLE.COM", MiscHelper::kLinkOther},
    };
    for (const auto& [link, type] : cases) EXPECT_EQ(MiscHelper::checkURLType(link, services), type) << link;
}

TEST(MiscHelperLinksTest, EmailTest) {
    for (const char* good : {"a@b.cn", "A.b-c_d@x-y.example.com", "x1@Y2.Z3"})
        EXPECT_TRUE(MiscHelper::isValidEmail(good)) << good;
    for (const char* bad : {"", "@b.cn", "a@b", "a b@c.cn", "a@b..cn", ".a@b.cn", "a@b.cn\n"})
        EXPECT_FALSE(MiscHelper::isValidEmail(bad)) << bad;
}

TEST(MiscHelperLinksTest, RewritesByTypeAndMarksXpcPages) {
    auto services = linksTestServices();
    std::vector<std::string> cookies;
    services.placeSessionCookie = [&](const std::string& url) { cookies.push_back(url); };
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {"example.com", 1, "http://example.com"},
        {"a@b.cn", 3, "mailto:a@b.cn"},
        {"MailTo:a@b.cn", 3, "MailTo:a@b.cn"},
        {"https://xpc.zantoko.test/page", 4, "https://xpc.zantoko.test/page?b=1"},
        {"https://xpc.zantoko.test/page?x=1", 4, "https://xpc.zantoko.test/page?x=1&b=1"},
        {"https://im.zantoko.test/page", 4, "https://im.zantoko.test/page"},
        {"zanto://x", 2, "zanto://x"},
        {"ftp://x", 0, "ftp://x"},
    };
    for (const auto& [link, type, expected] : cases)
        EXPECT_EQ(MiscHelper::processLinkbyURLType(link, type, services), expected) << link;
    EXPECT_EQ(cookies.size(), 3u);
    EXPECT_TRUE(MiscHelper::isXpcLink("https://xpc.zantoko.test:8443/a", services));
    EXPECT_FALSE(MiscHelper::isXpcLink("https://xpc.zantoko.test.evil.test/a", services));

    kotest::LogCapture log;
    services.placeSessionCookie = [](const std::string&) { throw std::runtime_error("cookie store"); };
    EXPECT_EQ(MiscHelper::processLinkbyURLType("https://im.zantoko.test/", 4, services), std::nullopt);
}

TEST(MiscHelperLinksTest, RepairsLinksKeepingEscapesAndFragments) {
    const auto services = linksTestServices();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"https://a.test/p?q=1#top", "https://a.test/p?q=1#top"},
        {"https://a.test/a b?q=中", "https://a.test/a%20b?q=%E4%B8%AD"},
        {"https://a.test/x%20y z#f#g", "https://a.test/x%20y%20z#f#g"},
        {"https://tools.zantoko.test/doc x#c=abc", "https://tools.zantoko.test/doc%20x"},
        {"https://other.test/doc x#c=abc", "https://other.test/doc%20x#c=abc"},
    };
    for (const auto& [link, expected] : cases)
        EXPECT_EQ(MiscHelper::processLink(link, services), expected) << link;
}

TEST(MiscHelperLinksTest, OpensSafeSchemesAndAsksForOthers) {
    auto services = linksTestServices();
    std::vector<std::string> opened;
    services.opener = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    auto confirmation = std::make_shared<LinksTestConfirmation>();
    services.confirmation = confirmation;
    kotest::LogCapture log;

    EXPECT_TRUE(MiscHelper::openLink("someone@example.com", services));
    EXPECT_TRUE(MiscHelper::openLink("www.example.com", services));
    EXPECT_TRUE(MiscHelper::openLink("zanto://chat?id=3", services));
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:someone@example.com", "http://www.example.com",
                                                "zanto://chat?id=3"}));
    EXPECT_TRUE(confirmation->asked.empty());

    EXPECT_FALSE(MiscHelper::openLink("file:///etc/passwd", services));
    EXPECT_EQ(confirmation->asked, std::vector<std::string>{"file:///etc/passwd"});
    EXPECT_EQ(opened.size(), 3u);
    confirmation->allow = true;
    EXPECT_TRUE(MiscHelper::openLink("file:///etc/passwd", services));
    EXPECT_EQ(opened.back(), "file:///etc/passwd");

    services.confirmation = nullptr;
    EXPECT_FALSE(MiscHelper::openUrlWithSafari("file:///tmp/x", services));
    EXPECT_FALSE(MiscHelper::openLink("http://bad link", services));
    EXPECT_EQ(log.errorsContaining("Failed to open link: http://bad link"), 1);
}

TEST(MiscHelperLinksTest, EncodesQueryValues) {
    EXPECT_EQ(MiscHelper::queryStringEncode(Json("a b/c&d中[e]")), "a%20b%2Fc%26d%E4%B8%AD[e]");
    EXPECT_EQ(MiscHelper::queryStringEncode(Json(":/?&=;+!@#$()',*%")),
              "%3A%2F%3F%26%3D%3B%2B%21%40%23%24%28%29%27%2C%2A%25");
    EXPECT_EQ(MiscHelper::queryStringEncode(Json(42)), "42");
    EXPECT_EQ(MiscHelper::queryStringEncode(Json("-._~")), "-._~");
}

TEST(MiscHelperLinksTest, AddsAndReadsQueries) {
    EXPECT_EQ(MiscHelper::stringByAddQuery("http://a.test/p", Json::object()), "http://a.test/p?");
    EXPECT_EQ(MiscHelper::stringByAddQuery("http://a.test/p?x=1", Json::object()), "http://a.test/p?x=1&");
    EXPECT_EQ(MiscHelper::stringByAddQuery("http://a.test/p", Json{{"n", "a b"}, {"k", 2}}),
              "http://a.test/p?n=a%20b&k=2");

    EXPECT_EQ(MiscHelper::queryItemFormUrl("http://a.test/p?x=1&y&=z&x=2&&n=a%20b&e=a=b#frag"),
              (Json{{"e", "a=b"}, {"n", "a b"}, {"x", "1"}, {"y", ""}}));
    EXPECT_EQ(MiscHelper::queryItemFormUrl("http://a.test/p"), Json::object());
    EXPECT_EQ(MiscHelper::queryItemFormUrl("not a url"), Json::object());
    EXPECT_EQ(MiscHelper::queryItemFormUrl("http://a.test/?bad=%E4&ok=1"), (Json{{"ok", "1"}, {"bad", ""}}));

    EXPECT_EQ(MiscHelper::decodeParamsFromURLString("http://a.test/?a=1=2&b=%20&a=3&c"),
              (Json{{"a", "3"}, {"b", "%20"}}));
    EXPECT_EQ(MiscHelper::decodeParamsFromURLString("x=1"), (Json{{"x", "1"}}));
    EXPECT_EQ(MiscHelper::decodeParamsFromURLString("http://a.test/?c&d"), std::nullopt);
}

TEST(MiscHelperLinksTest, AppendsSetsAndRemovesParameters) {
    const std::vector<std::tuple<std::string, std::string, std::string>> appends = {
        {"http://a.test/p", "x=1", "http://a.test/p?x=1"},
        {"http://a.test/p?y=2", "&x=1", "http://a.test/p?y=2&x=1"},
        {"http://a.test/p#frag", "?x=1", "http://a.test/p?x=1#frag"},
        {"http://a.test/p?y=2#frag", "x=1", "http://a.test/p?y=2&x=1#frag"},
        {"http://a.test/p", "", "http://a.test/p?"},
    };
    for (const auto& [url, query, expected] : appends)
        EXPECT_EQ(MiscHelper::appendQueryStringToURLString(url, query), expected) << url;

    EXPECT_EQ(MiscHelper::appendParamsToURLString("http://a.test/p?k=1&x=2&k=3", "k", Json("a&b")),
              "http://a.test/p?x=2&k=a%26b");
    EXPECT_EQ(MiscHelper::removeAssignedParamsFromUrlString("http://a.test/p?k=1", "k"), "http://a.test/p");
    EXPECT_EQ(MiscHelper::removeAssignedParamsFromUrlString("http://a.test/p", "k"), "http://a.test/p");
    EXPECT_EQ(MiscHelper::removeAssignedParamsFromUrlString("http://a.test/p?kk=1&k&x=2#f", "k"),
              "http://a.test/p?kk=1&x=2#f");

    EXPECT_EQ(MiscHelper::replaceTemplateKeyToValue("", "{a}", "1"), "");
    EXPECT_EQ(MiscHelper::replaceTemplateKeyToValue("{a}-{a}", "{a}", "1"), "1-1");
}

TEST(MiscHelperLinksTest, AimsRequestAtAnIpAddress) {
    ko::http::URLRequest request;
    request.url = "https://api.zantoko.test:8443/v1/list?host=api.zantoko.test";
    request.httpMethod = "POST";
    const auto copy = MiscHelper::useIpReplaceHost(&request, "10.1.2.3");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->url, "https://10.1.2.3:8443/v1/list?host=api.zantoko.test");
    EXPECT_EQ(copy->headers.value("Host"), "api.zantoko.test");
    EXPECT_EQ(copy->httpMethod, "POST");
    kotest::LogCapture log;
    EXPECT_EQ(MiscHelper::useIpReplaceHost(nullptr, "1.2.3.4"), std::nullopt);
    EXPECT_EQ(log.errorsContaining("request为空"), 1);
}

}  // namespace
