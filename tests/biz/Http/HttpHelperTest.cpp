#include "Biz/Http/HttpHelper.h"
#include "Biz/Http/HttpRequestHeaderModifier.h"
#include "Biz/Http/HttpRequestMultipartFormModifier.h"
#include "Biz/Http/HttpRequestStringBodyModifier.h"
#include "Biz/Util/Environment.h"
#include "Biz/interfaces/IKOBMCookieHelper.h"
#include "platform/Exception.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ko::HttpHelper;
using ko::http::URLRequest;
using Json = nlohmann::ordered_json;

// Records every step it is asked for into a shared journal.
class HttpHelperTestRecordingModifier : public ko::IHttpRequestModifier {
public:
    HttpHelperTestRecordingModifier(std::string name, std::vector<std::string>& journal,
                                    std::optional<std::string> body = std::nullopt, std::string url = {})
        : m_name(std::move(name)), m_journal(journal), m_body(std::move(body)), m_url(std::move(url)) {}

    std::string modifyURL(std::string url) const override {
        m_journal.push_back(m_name + ".url(" + url + ")");
        return m_url.empty() ? url : (m_url == "-" ? std::string() : m_url);
    }
    std::optional<std::string> modifyBodyData(std::optional<std::string> body) const override {
        m_journal.push_back(m_name + ".body(" + body.value_or("none") + ")");
        return m_body ? m_body : body;
    }
    URLRequest preProcessRequest(URLRequest request) const override {
        m_journal.push_back(m_name + ".pre");
        request.headers.append("X-Steps", m_name);
        return request;
    }
    URLRequest postProcessRequest(URLRequest request) const override {
        m_journal.push_back(m_name + ".post(" + request.body.value_or("none") + ")");
        return request;
    }

private:
    std::string m_name;
    std::vector<std::string>& m_journal;
    std::optional<std::string> m_body;
    std::string m_url;
};

class HttpHelperTestCookies : public ko::IKOBMCookieHelper {
public:
    explicit HttpHelperTestCookies(std::vector<std::string>& journal) : m_journal(journal) {}
    void buildPassportCookiesForRequest(URLRequest& request) const override {
        m_journal.push_back("cookies(" + request.headers.value("X-Steps").value_or("") + ")");
        request.headers.set("Cookie", "kouss=abc");
    }

private:
    std::vector<std::string>& m_journal;
};

TEST(HttpHelperTest, BuildRunsUrlPreBodyPostThenCookiesInListOrder) {
    std::vector<std::string> journal;
    const HttpHelper::Modifiers modifiers = {
        std::make_shared<HttpHelperTestRecordingModifier>("a", journal, "A", "https://h/a"),
        nullptr,
        std::make_shared<HttpHelperTestRecordingModifier>("b", journal),
    };
    const HttpHelperTestCookies cookies(journal);
    const URLRequest request = HttpHelper::buildRequest("https://h/", "PUT", modifiers, &cookies);
    const std::vector<std::string> expected = {
        "a.url(https://h/)", "b.url(https://h/a)", "a.pre",     "b.pre",         "a.body()",
        "b.body(A)",         "a.post(A)",          "b.post(A)", "cookies(a, b)",
    };
    EXPECT_EQ(journal, expected);
    EXPECT_EQ(request.url, "https://h/a");
    EXPECT_EQ(request.httpMethod, "PUT");
    EXPECT_EQ(request.body, "A");
    EXPECT_EQ(request.headers.value("Cookie"), "kouss=abc");
}

// The last body modifier decides the body; the header modifiers of every
// modifier run, so the text goes out with the multipart content type.
TEST(HttpHelperTest, MultipartThenTextSendsOnlyTheTextWithTheMultipartContentType) {
    const auto multipart = std::make_shared<ko::HttpRequestMultipartFormModifier>(
        Json{{"f", "v"}}, ko::HttpRequestMultipartFormModifier::FileDataMap{});
    const HttpHelper::Modifiers modifiers = {multipart,
                                             std::make_shared<ko::HttpRequestStringBodyModifier>("merge=1")};
    const URLRequest request = HttpHelper::buildRequest("https://h/upload", "POST", modifiers, nullptr);
    EXPECT_EQ(request.body, "merge=1");
    EXPECT_EQ(request.headers.value("Content-Type"),
              "multipart/form-data; boundary=" + multipart->boundary());

    // And a body modifier that answers none leaves no body.
    const URLRequest none = HttpHelper::buildRequest(
        "https://h/", "POST", {multipart, std::make_shared<ko::HttpRequestStringBodyModifier>(std::nullopt)},
        nullptr);
    EXPECT_EQ(none.body, std::nullopt);
}

TEST(HttpHelperTest, AnEmptyUrlRaisesAndBuildsNothing) {
    struct Case {
        const char* name;
        std::string url;
        std::string modifiedTo;  // "-": the modifier answers the empty text
    };
    const Case cases[] = {{"empty URL", "", ""}, {"modifier empties it", "https://h/", "-"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> journal;
        const HttpHelperTestCookies cookies(journal);
        try {
            HttpHelper::buildRequest(
                c.url, "GET",
                {std::make_shared<HttpHelperTestRecordingModifier>("m", journal, "x", c.modifiedTo)},
                &cookies);
            ADD_FAILURE() << "no exception";
        } catch (const ko::Exception& e) {
            EXPECT_EQ(e.name(), "Failed to build url request.");
            EXPECT_EQ(e.reason(), "Url is empty.");
            EXPECT_TRUE(e.userInfo().is_null());
        }
        EXPECT_EQ(journal, std::vector<std::string>{"m.url(" + c.url + ")"});
    }
}

TEST(HttpHelperTest, RetryWithoutProxyOnTransportFailuresOrNoAnswer) {
    ko::http::URLResponse ok;
    ok.statusCode = 200;
    ko::http::URLResponse zero;
    zero.statusCode = 0;
    ko::http::URLResponse notHttp;
    notHttp.isHttp = false;
    notHttp.statusCode = 200;
    struct Case {
        int code;
        std::optional<ko::http::URLResponse> response;
        bool retry;
    };
    const Case cases[] = {
        {-1004, ok, true}, {-1003, ok, true},        {-1005, ok, true}, {306, ok, true},
        {310, ok, true},   {311, ok, true},          {302, ok, true},   {54, ok, true},
        {-1001, ok, true}, {-1009, ok, false},       {-999, ok, false}, {500, ok, false},
        {0, ok, false},    {-1, std::nullopt, true}, {-1, zero, true},  {-1, notHttp, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(
            HttpHelper::bNeedRetryWithoutProxyServer(ko::Error("NSURLErrorDomain", c.code, "x"), c.response),
            c.retry);
    }
}

TEST(HttpHelperTest, RetryLogLineNamesTheErrorWithoutSecrets) {
    kotest::LogCapture capture;
    EXPECT_TRUE(HttpHelper::bNeedRetryWithoutProxyServer(
        ko::Error("NSURLErrorDomain", -1001, "timed out: https://h/p?ko_token=s3cr3t"), std::nullopt));
    int lines = 0;
    for (const auto& line : capture.lines()) {
        if (line.message.find("Need to retry request without proxy server = ") == std::string::npos) continue;
        ++lines;
        EXPECT_NE(line.message.find("-1001"), std::string::npos) << line.message;
        EXPECT_EQ(line.message.find("s3cr3t"), std::string::npos) << line.message;
    }
    EXPECT_EQ(lines, 1);
}

TEST(HttpHelperTest, UserAgentNamesVersionScriptAndSystem) {
    EXPECT_EQ(HttpHelper::getClientUserAgent(), "macko/" + ko::Environment::versionNameForUpdateChecking() +
                                                    " JsVersion/6 OSVersion/" + ko::Environment::osVersion() +
                                                    " Launch/native");
}

}  // namespace
