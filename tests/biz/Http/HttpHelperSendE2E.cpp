// The synchronous sends of HttpHelper against the loopback emulator, and the
// checks, configurations and JSON reader they rest on.
#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/ExecutionControl.h"
#include "Biz/Http/HttpHelper.h"
#include "Biz/Http/HttpSessionManager.h"
#include "Biz/Http/URLResponseWrapper.h"
#include "HttpEmu.h"
#include "biz/fakes/FakeHttpServices.h"
#include "platform/Exception.h"
#include "platform/http/TransportError.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>

namespace {

using ko::HttpHelper;
using ko::httpemu::HttpEmu;
using Json = nlohmann::ordered_json;

class HttpHelperSendE2E : public ::testing::Test {
protected:
    HttpHelperSendE2E() {
        // Stalls (no answer for 2 s) for as many requests as `stalls` says, then answers 200.
        emu.setRoute("/flaky",
                     [this](const ko::httpemu::RecordedRequest&, ko::httpemu::ResponseWriter& writer) {
                         if (stalls.fetch_sub(1) > 0) {
                             writer.pause(std::chrono::seconds(2));
                             return;
                         }
                         writer.sized(200, {}, "fine");
                     });
    }
    ko::HttpContext context() {
        ko::HttpContext c;
        c.engine = engine;
        c.login = login;
        c.cloudFiles = cloudFiles;
        c.caFile = emu.caFile();
        c.fileShareHost = "fshare.test";
        c.objectStoreHost = "vud.test";
        c.requestTimeout = 0.3;
        return c;
    }
    // Sends to the emulator a request whose own URL names `host` (the endpoint
    // directory rewrites it to the emulator's address).
    std::shared_ptr<ko::URLResponseWrapper> sendAs(
        const std::string& host, const std::string& target,
        const std::shared_ptr<ko::IExecutionControl>& control = nullptr) {
        auto directory = std::make_shared<kotest::FakeEndpointDirectory>();
        directory->script({{emu.httpUrl(target), "", host, "e", false}});
        auto ctx = context();
        ctx.endpoints = directory;
        ko::http::URLRequest request;
        request.url = "http://" + host + target;
        return HttpHelper::sendRequest(ctx, request, nullptr, control);
    }
    std::shared_ptr<ko::ExecutionControl> cloudControl(bool viaGateway) {
        auto request = std::make_shared<kotest::FakeCloudFileRequest>(viaGateway, 9);
        cloudFiles->requests = {request};
        return ko::ExecutionControl::create(cancelPort, request);
    }

    HttpEmu emu;
    std::atomic<int> stalls{0};
    std::shared_ptr<ko::http::HttpEngine> engine = ko::http::HttpEngine::create();
    std::shared_ptr<kotest::FakeLoginStatus> login = std::make_shared<kotest::FakeLoginStatus>();
    std::shared_ptr<kotest::FakeCloudFileTransfer> cloudFiles =
        std::make_shared<kotest::FakeCloudFileTransfer>();
    std::shared_ptr<ko::EventPort> cancelPort = ko::EventPort::create(static_cast<const void*>(this));
};

// Runs `send` and answers the exception it raised (name "none" when it raised nothing).
template <typename F>
ko::Exception httpHelperSendE2ECatch(F&& send) {
    try {
        send();
    } catch (const ko::Exception& e) {
        return e;
    }
    return ko::Exception("none");
}

TEST_F(HttpHelperSendE2E, AFileShareTimeOutIsSentAgainUpToThreeTimes) {
    stalls = 3;
    const auto wrapper = sendAs("fshare.test", "/flaky");
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->httpResponse()->statusCode, 200);
    EXPECT_EQ(emu.requests().size(), 4u);

    stalls = 4;
    const auto e = httpHelperSendE2ECatch([&] { sendAs("fshare.test", "/flaky"); });
    EXPECT_EQ(e.name(), "NetworkOperationException");
    EXPECT_EQ(e.rawError().code, ko::http::kTransportTimedOut);
    EXPECT_EQ(e.userInfo().value("httpcode", 0), -1);
    EXPECT_EQ(emu.requests().size(), 8u);
}

TEST_F(HttpHelperSendE2E, OfflineOrOtherHostsAreNotSentAgain) {
    stalls = 1;
    EXPECT_EQ(httpHelperSendE2ECatch([&] { sendAs("other.test", "/flaky"); }).name(),
              "NetworkOperationException");
    EXPECT_EQ(emu.requests().size(), 1u);

    stalls = 1;
    login->m_online = false;
    EXPECT_EQ(httpHelperSendE2ECatch([&] { sendAs("fshare.test", "/flaky"); }).name(),
              "NetworkOperationException");
    EXPECT_EQ(emu.requests().size(), 2u);
}

TEST_F(HttpHelperSendE2E, ACloudFileTimeOutAtTheObjectStoreAsksTheTransferToRetry) {
    stalls = 1;
    const auto e = httpHelperSendE2ECatch([&] { sendAs("vud.test", "/flaky", cloudControl(false)); });
    EXPECT_EQ(e.name(), "NetworkNeedRetryException");
    EXPECT_EQ(e.reason(), "NeedRetry");
    EXPECT_EQ(e.userInfo().value("httpcode", 0), -1001);
    EXPECT_EQ(e.userInfo().value("host", ""), "127.0.0.1");
    EXPECT_EQ(cloudFiles->calls(), std::vector<std::string>({"header"}));

    // Through the gateway on any host too; without a cloud-file control it is a plain failure.
    stalls = 1;
    EXPECT_EQ(httpHelperSendE2ECatch([&] { sendAs("other.test", "/flaky", cloudControl(true)); }).name(),
              "NetworkNeedRetryException");
    stalls = 1;
    EXPECT_EQ(httpHelperSendE2ECatch([&] { sendAs("vud.test", "/flaky"); }).name(),
              "NetworkOperationException");
}

TEST_F(HttpHelperSendE2E, OnlyStatus200And206Succeed) {
    EXPECT_EQ(sendAs("svc.test", "/status?code=206")->httpResponse()->statusCode, 206);
    EXPECT_EQ(sendAs("svc.test", "/status?code=200")->httpResponse()->statusCode, 200);
    for (const int status : {204, 404, 500}) {
        const auto e =
            httpHelperSendE2ECatch([&] { sendAs("svc.test", "/status?code=" + std::to_string(status)); });
        EXPECT_EQ(e.name(), "HttpResponseException") << status;
        EXPECT_EQ(e.reason(), "Server returned HTTP response code: " + std::to_string(status));
        EXPECT_EQ(e.userInfo().value("httpcode", 0), status);
        EXPECT_EQ(e.userInfo().value("errMsg", ""),
                  "Error:Http response is not 200,statusCode=" + std::to_string(status) +
                      ",URL:" + emu.httpUrl("/status?code=" + std::to_string(status)) + " ");
    }
}

TEST_F(HttpHelperSendE2E, JsonSendsAnswerObjectsNothingForArraysAndRaiseOnMalformedBodies) {
    const auto ctx = context();
    const Json object = HttpHelper::sendRequestForJSONResult(ctx, emu.httpUrl("/json/object"), "GET",
                                                             Json::object(), std::nullopt, nullptr);
    EXPECT_EQ(object["data"]["name"], "emu");
    EXPECT_TRUE(HttpHelper::sendRequestForJSONResult(ctx, emu.httpUrl("/json/array"), "GET", Json::object(),
                                                     std::nullopt, nullptr)
                    .is_null());
    const auto e = httpHelperSendE2ECatch([&] {
        HttpHelper::sendRequestForJSONResult(ctx, emu.httpUrl("/json/malformed"), "GET",
                                             HttpHelper::Modifiers{}, nullptr);
    });
    EXPECT_EQ(e.name(), "JSONParsingException");
}

TEST_F(HttpHelperSendE2E, HeaderDictionarySendsCarryTheirHeadersAndBody) {
    const auto ctx = context();
    const Json header = {{"X-One", "1"}, {"X-Skipped", nullptr}};
    const auto wrapper = HttpHelper::sendRequestForMemory(ctx, emu.httpUrl("/sized?bytes=26"), "PUT", header,
                                                          std::string("payload"), nullptr);
    EXPECT_TRUE(ko::httpemu::httpEmuIsPattern(std::get<std::string>(wrapper->resultData()), 0));
    const auto recorded = emu.requests().at(0);
    EXPECT_EQ(recorded.method, "PUT");
    EXPECT_EQ(recorded.headers.value("X-One"), "1");
    EXPECT_FALSE(recorded.headers.contains("X-Skipped"));
    EXPECT_EQ(recorded.body, "payload");

    const auto path = kotest::dataRoot() / "helper-download.bin";
    EXPECT_EQ(HttpHelper::sendRequestForFile(ctx, emu.httpUrl("/sized?bytes=1000"), "GET", Json::object(),
                                             std::nullopt, path, false, nullptr),
              path);
    EXPECT_EQ(std::filesystem::file_size(path), 1000u);
    EXPECT_EQ(HttpHelper::sendRequestHeader(ctx, emu.httpUrl("/status?code=200"), "GET", Json::object(),
                                            std::nullopt, nullptr)
                  ->statusCode,
              200);

    const auto e = httpHelperSendE2ECatch(
        [&] { HttpHelper::sendRequestForMemory(ctx, "", "GET", Json::object(), std::nullopt, nullptr); });
    EXPECT_EQ(e.name(), "Failed to build url request.");
    EXPECT_EQ(e.reason(), "Url is empty.");
}

TEST_F(HttpHelperSendE2E, TheAsynchronousClientRunsAtMostThreeAtOnce) {
    auto manager = HttpHelper::createHttpManagerWithTimeout(context(), 5, ko::URLSessionConfiguration{});
    std::mutex lock;
    std::condition_variable done;
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i) {
        manager->dataTask("POST", emu.httpUrl("/stall-head?ms=300"), Json{{"n", i}}, {},
                          [&](const std::optional<ko::http::URLResponse>& response, const std::string&,
                              const ko::Error& error) {
                              std::lock_guard guard(lock);
                              statuses.push_back(error.isError() || !response ? -1 : response->statusCode);
                              done.notify_all();
                          });
    }
    ASSERT_TRUE(emu.waitForRequests(3, std::chrono::seconds(10)));
    EXPECT_FALSE(emu.waitForRequests(4, std::chrono::milliseconds(150)));
    EXPECT_EQ(manager->runningCount(), 3u);
    std::unique_lock guard(lock);
    ASSERT_TRUE(done.wait_for(guard, std::chrono::seconds(20), [&] { return statuses.size() == 5; }));
    EXPECT_EQ(statuses, std::vector<int>(5, 200));
    const auto recorded = emu.requests();
    EXPECT_EQ(recorded.at(0).headers.value("Content-Type"), "application/json");
    EXPECT_EQ(recorded.at(0).body.front(), '{');
}

TEST(HttpHelperConfigTest, TimeOutOfTheAsynchronousClient) {
    const ko::HttpContext context;
    const auto proxied = HttpHelper::sessionConfigWithProxy("10.1.1.1", 8080);
    const ko::URLSessionConfiguration direct;
    EXPECT_EQ(HttpHelper::createHttpManagerWithTimeout(context, 0, proxied)->timeoutInterval(), 5.0);
    EXPECT_EQ(HttpHelper::createHttpManagerWithTimeout(context, 0, direct)->timeoutInterval(), 15.0);
    EXPECT_EQ(HttpHelper::createHttpManagerWithTimeout(context, 7, proxied)->timeoutInterval(), 7.0);
    EXPECT_EQ(HttpHelper::createHttpManagerWithTimeout(context, -1, direct)->timeoutInterval(),
              ko::HttpSessionManager::kDefaultTimeout);
}

TEST(HttpHelperConfigTest, ProxyConfigurations) {
    const auto proxied = HttpHelper::sessionConfigWithProxy("10.1.1.1", 8080);
    EXPECT_TRUE(proxied.ephemeral);
    EXPECT_EQ(proxied.proxy(), "10.1.1.1:8080");
    EXPECT_EQ(*proxied.connectionProxyDictionary, (Json{{"HTTPEnable", 1},
                                                        {"HTTPSEnable", 1},
                                                        {"HTTPProxy", "10.1.1.1"},
                                                        {"HTTPSProxy", "10.1.1.1"},
                                                        {"HTTPPort", 8080},
                                                        {"HTTPSPort", 8080}}));
    for (const auto& [host, port] :
         std::vector<std::pair<std::string, std::int64_t>>{{"", 8080}, {"h", 0}, {"h", -3}})
        EXPECT_FALSE(HttpHelper::sessionConfigWithProxy(host, port).connectionProxyDictionary)
            << host << port;

    const ko::KoBMIpEndPoint withProxy{"u", "10.2.2.2:3128", "s", "i", false};
    EXPECT_EQ(HttpHelper::sessionConfigWithIpEndPoint(&withProxy).proxy(), "10.2.2.2:3128");
    const ko::KoBMIpEndPoint badPort{"u", "10.2.2.2:x", "s", "i", false};
    EXPECT_FALSE(HttpHelper::sessionConfigWithIpEndPoint(&badPort).connectionProxyDictionary);
    const auto forbidden = HttpHelper::sessionConfigWithIpEndPoint(nullptr, 1);
    ASSERT_TRUE(forbidden.connectionProxyDictionary);
    EXPECT_TRUE(forbidden.connectionProxyDictionary->empty());
    EXPECT_EQ(forbidden.proxy(), "");
}

TEST(HttpHelperConfigTest, TheServiceHostsComeFromTheDeploymentSettings) {
    const ko::HttpContext context = ko::HttpContext::fromDeployment();
    EXPECT_EQ(context.objectStoreHost, "vud.zantoko.test");
    EXPECT_EQ(context.fileShareHost, "fshare.zantoko.test");
    EXPECT_TRUE(HttpHelper::checkWhetherURLReallyNeedHttpProxy(context, "https://fshare.zantoko.test/f"));
}

TEST(HttpHelperConfigTest, UrlsOfTheTwoServicesNeedTheProxy) {
    ko::HttpContext context;
    context.objectStoreHost = "vud.test";
    context.fileShareHost = "fshare.test";
    EXPECT_TRUE(HttpHelper::checkWhetherURLReallyNeedHttpProxy(context, "https://vud.test/a"));
    EXPECT_TRUE(HttpHelper::checkWhetherURLReallyNeedHttpProxy(context, "https://x/?h=fshare.test"));
    EXPECT_FALSE(HttpHelper::checkWhetherURLReallyNeedHttpProxy(context, "https://other.test/"));
    EXPECT_FALSE(HttpHelper::checkWhetherURLReallyNeedHttpProxy(context, ""));
    context.objectStoreHost.clear();
    context.fileShareHost.clear();
    EXPECT_FALSE(HttpHelper::checkWhetherURLReallyNeedHttpProxy(context, "https://vud.test/a"));
}

TEST(HttpHelperConfigTest, CheckResponseRecordsTheStatusOfAFailedAnswer) {
    ko::HttpContext context;
    auto cloudFiles = std::make_shared<kotest::FakeCloudFileTransfer>();
    context.cloudFiles = cloudFiles;
    auto request = std::make_shared<kotest::FakeCloudFileRequest>(false, 9);
    cloudFiles->requests = {request};
    auto control = ko::ExecutionControl::create(nullptr, request);
    ko::http::URLResponse notFound;
    notFound.statusCode = 404;
    notFound.url = "http://h/x";
    const auto wrapper =
        std::make_shared<ko::URLResponseWrapper>(notFound, ko::Error("KoHttpTransport", -1005, "lost"));
    ko::http::URLRequest sent;
    sent.url = "http://h/x";
    const auto e =
        httpHelperSendE2ECatch([&] { HttpHelper::checkResponse(context, wrapper, "h", sent, control, 1); });
    EXPECT_EQ(e.name(), "NetworkOperationException");
    EXPECT_EQ(e.userInfo().value("httpcode", 0), -1);
    EXPECT_EQ(e.userInfo().value("responseURL", ""), "http://h/x");
    EXPECT_EQ(cloudFiles->calls(), std::vector<std::string>({"fail 404 0 httpcode:404 lost"}));

    // No wrapper: nothing to judge. No answer at all: "Http response is empty.".
    EXPECT_FALSE(HttpHelper::checkResponse(context, nullptr, "h", sent, control, 1));
    const auto empty = httpHelperSendE2ECatch([&] {
        HttpHelper::checkResponse(context, std::make_shared<ko::URLResponseWrapper>(), "h", sent, nullptr, 1);
    });
    EXPECT_EQ(empty.name(), "NetworkOperationException");
    EXPECT_EQ(empty.reason(), "Http response is empty.");
}

TEST(HttpHelperConfigTest, JsonReaderParsesDataAndPassesParsedValuesThrough) {
    const Json dictionary = {{"a", 1}};
    EXPECT_EQ(&HttpHelper::JSONObjectWithData(dictionary), &dictionary);
    EXPECT_EQ(HttpHelper::JSONObjectWithData(std::string_view(R"({"a":[1,2]})"))["a"][1], 2);
    EXPECT_TRUE(HttpHelper::JSONObjectWithData(std::string_view("[1]")).is_array());
    ko::Error error;
    EXPECT_TRUE(HttpHelper::JSONObjectWithData(std::string_view("{\"a\":"), &error).is_null());
    EXPECT_TRUE(error.isError());
    error = {};
    EXPECT_TRUE(HttpHelper::JSONObjectWithData(std::string(10000, '['), &error).is_null());
    EXPECT_TRUE(error.isError());
}

}  // namespace
