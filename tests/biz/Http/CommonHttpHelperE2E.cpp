// The common runner and the image download against the loopback emulator:
// endpoint choice, time-outs, retries with their statistics, endpoint marking,
// the completion guard, masked log lines and the image cache folder.
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "Biz/Framework/IExceptionHandler.h"
#include "Biz/Http/CommonHttpHelper.h"
#include "Biz/Util/StringHelper.h"
#include "Biz/interfaces/IImageCodec.h"
#include "Biz/interfaces/IKOBMCookieHelper.h"
#include "HttpEmu.h"
#include "biz/fakes/FakeHttpServices.h"
#include "biz/fakes/FakeImageCodec.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "platform/Exception.h"
#include "platform/http/TransportError.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>

namespace {

using ko::CommonHttpHelper;
using ko::httpemu::HttpEmu;
using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

class CommonHttpE2ECookies : public ko::IKOBMCookieHelper {
public:
    void buildPassportCookiesForRequest(ko::http::URLRequest& request) const override {
        request.headers.set("Cookie", "sid=cookie-secret-1; other=x");
    }
};

class CommonHttpE2EHandler : public ko::IExceptionHandler {
public:
    void handleException(const ko::Exception* exception) override {
        if (exception) caught.set_value(*exception);
    }
    std::promise<ko::Exception> caught;
};

class CommonHttpHelperE2E : public ::testing::Test {
protected:
    CommonHttpHelper::Services services(bool withDirectory = true) {
        CommonHttpHelper::Services s;
        s.http.engine = engine;
        s.http.caFile = emu.caFile();
        if (withDirectory) s.http.endpoints = directory;
        s.statistics = statistics;
        s.systemRedirects = [] { return false; };
        s.systemProxySettings = [] { return Json::object(); };
        s.currentUserId = 4711;
        return s;
    }
    // Runs one request and waits for its finish.
    CommonHttpHelper::Result run(const CommonHttpHelper::Services& s, const std::string& url,
                                 const Json& options, CommonHttpHelper::BeforeBlock before = {}) {
        auto finished = std::make_shared<std::promise<CommonHttpHelper::Result>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        CommonHttpHelper::dataTaskWithUrlStr(s, url, options, std::move(before),
                                             [finished, calls](const CommonHttpHelper::Result& result) {
                                                 if (calls->fetch_add(1) == 0) finished->set_value(result);
                                             });
        auto future = finished->get_future();
        EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
        std::this_thread::sleep_for(50ms);  // a second finish would show up here
        EXPECT_EQ(calls->load(), 1);
        return future.get();
    }
    ko::KoBMIpEndPoint endpoint(const std::string& target, const std::string& id, bool proxied = false,
                                bool needRetry = false) {
        return {emu.httpUrl(target), proxied ? emu.proxy() : "", "svc.zantoko.test", id, needRetry};
    }

    HttpEmu emu;
    std::shared_ptr<ko::http::HttpEngine> engine = ko::http::HttpEngine::create();
    std::shared_ptr<kotest::FakeEndpointDirectory> directory =
        std::make_shared<kotest::FakeEndpointDirectory>();
    std::shared_ptr<kotest::FakeStatisticManager> statistics =
        std::make_shared<kotest::FakeStatisticManager>();
};

TEST_F(CommonHttpHelperE2E, NoOptionsPostsThroughTheEndpointWithItsTimeout) {
    for (const bool proxied : {false, true}) {
        SCOPED_TRACE(proxied ? "proxied" : "direct");
        directory->script({endpoint("/json/object", "e1", proxied)});
        double timeout = 0;
        const auto result =
            run(services(), "https://svc.zantoko.test/api/x", Json(), [&](CommonHttpHelper::Before& before) {
                timeout = before.manager->timeoutInterval();
                ASSERT_NE(before.endpoint, nullptr);
                EXPECT_EQ(before.endpoint->identify, "e1");
            });
        EXPECT_EQ(timeout, proxied ? 5.0 : 15.0);
        ASSERT_FALSE(result.error) << result.error->describe();
        ASSERT_TRUE(result.responseObject);
        EXPECT_EQ((*result.responseObject)["data"]["name"], "emu");
        ASSERT_TRUE(result.task);
        EXPECT_EQ(result.task->request().httpMethod, "POST");
        EXPECT_EQ(emu.requests().back().method, "POST");
        EXPECT_EQ(emu.requests().back().path(), "/json/object");
        EXPECT_EQ(emu.proxyRequests().empty(), !proxied);
    }
    EXPECT_EQ(directory->asked().front(), "https://svc.zantoko.test/api/x");
    const auto records = statistics->callsOf("sendHttpRequestResult");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].args[3]["is_final"], 1);
    EXPECT_EQ(records[0].args[3]["url"], "https://svc.zantoko.test/api/x");
}

TEST_F(CommonHttpHelperE2E, OptionsPickMethodParametersAndTheUrlAsGiven) {
    const auto result = run(services(), emu.httpUrl("/multipart-echo"),
                            Json{{"httpUseCommonHttp", false},
                                 {"httpMethod", "PUT"},
                                 {"httpTimeout", 3},
                                 {"httpParameter", {{"a", 1}}}},
                            [](CommonHttpHelper::Before& before) {
                                EXPECT_EQ(before.endpoint, nullptr);
                                EXPECT_EQ(before.manager->timeoutInterval(), 3.0);
                            });
    EXPECT_TRUE(directory->asked().empty());
    ASSERT_FALSE(result.error) << result.error->describe();
    EXPECT_EQ(emu.requests().back().method, "PUT");
    EXPECT_EQ(emu.requests().back().body, R"({"a":1})");
    EXPECT_EQ(emu.requests().back().headers.value("Content-Type"), "application/json");

    // An empty method is a POST; the JSON decoder drops null members.
    emu.setRoute("/nulls", [](const ko::httpemu::RecordedRequest&, ko::httpemu::ResponseWriter& writer) {
        writer.sized(200, {}, R"({"a":null,"b":{"c":null,"d":1},"e":[{"f":null}]})");
    });
    const auto nulls =
        run(services(), emu.httpUrl("/nulls"), Json{{"httpUseCommonHttp", false}, {"httpMethod", ""}});
    EXPECT_EQ(emu.requests().back().method, "POST");
    ASSERT_TRUE(nulls.responseObject);
    EXPECT_EQ(*nulls.responseObject, Json::parse(R"({"b":{"d":1},"e":[{}]})"));
}

TEST_F(CommonHttpHelperE2E, UrlAsGivenUsesTheSystemProxyUnlessExcepted) {
    auto s = services();
    for (const bool excepted : {false, true}) {
        SCOPED_TRACE(excepted ? "excepted" : "proxied");
        s.systemProxySettings = [&] {
            return Json{{"HTTPEnable", 1},
                        {"HTTPProxy", "127.0.0.1"},
                        {"HTTPPort", emu.proxyPort()},
                        {"ExceptionsList", excepted ? Json::array({"127.0.0.1"}) : Json::array()}};
        };
        const std::size_t before = emu.proxyRequests().size();
        double timeout = 0;
        const auto result = run(s, emu.httpUrl("/json/object"), Json{{"httpUseCommonHttp", false}},
                                [&](CommonHttpHelper::Before& b) { timeout = b.manager->timeoutInterval(); });
        ASSERT_FALSE(result.error) << result.error->describe();
        EXPECT_EQ(emu.proxyRequests().size(), before + (excepted ? 0 : 1));
        EXPECT_EQ(timeout, excepted ? 15.0 : 5.0);
    }
    EXPECT_TRUE(directory->asked().empty());
}

TEST_F(CommonHttpHelperE2E, RefusedProxyGoesOnceMoreThroughTheNextEndpoint) {
    emu.setProxyMode(HttpEmu::ProxyMode::Reset);
    directory->script({endpoint("/json/object", "p1", true, true), endpoint("/json/object", "d2")});
    const auto result = run(services(), "https://svc.zantoko.test/api/x", Json());
    ASSERT_FALSE(result.error) << result.error->describe();
    ASSERT_TRUE(result.responseObject);
    EXPECT_EQ(directory->failed(), std::vector<std::string>{"svc.zantoko.test/p1"});
    EXPECT_EQ(directory->asked(),
              (std::vector<std::string>{"https://svc.zantoko.test/api/x", "https://svc.zantoko.test/api/x"}));
    const auto records = statistics->callsOf("sendHttpRequestResult");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].args[0], "p1");
    EXPECT_EQ(records[0].args[3]["is_final"], 0);
    EXPECT_EQ(records[0].args[3]["retry_count"], 0);
    EXPECT_EQ(records[1].args[0], "d2");
    EXPECT_EQ(records[1].args[3]["is_final"], 1);
    EXPECT_EQ(records[1].args[3]["retry_count"], 1);
}

TEST_F(CommonHttpHelperE2E, FailuresMarkTheEndpointOnlyForTransportErrorsAnd5xx) {
    struct Case {
        const char* target;
        int status;
        bool marked;
    };
    const Case cases[] = {
        {"/json/fail?status=404", 404, false},
        {"/json/fail?status=503", 503, true},
        {"/json/fail?status=reset", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        directory = std::make_shared<kotest::FakeEndpointDirectory>();
        // needRetry is set: still no retry unless the failure is one a proxy causes.
        directory->script({endpoint(c.target, "e", false, c.status == 404)});
        const auto result = run(services(), "https://svc.zantoko.test/api/x", Json());
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.response ? result.response->statusCode : 0, c.status);
        EXPECT_EQ(directory->failed().size(), c.marked ? 1u : 0u);
        EXPECT_EQ(directory->asked().size(), 1u);
    }
}

TEST_F(CommonHttpHelperE2E, BlameTableSparesCancelsLocalErrorsAndClientErrors) {
    using ko::http::kHttpTransportErrorDomain;
    const auto answer = [](int status) {
        ko::http::URLResponse response;
        response.statusCode = status;
        return std::optional(response);
    };
    struct Case {
        ko::Error error;
        std::optional<ko::http::URLResponse> response;
        bool blamed;
    };
    const Case cases[] = {
        {{kHttpTransportErrorDomain, ko::http::kTransportCancelled}, std::nullopt, false},
        {{kHttpTransportErrorDomain, ko::http::kTransportCannotWriteBody}, std::nullopt, false},
        {{kHttpTransportErrorDomain, ko::http::kTransportNotConnectedToInternet}, std::nullopt, false},
        {{kHttpTransportErrorDomain, ko::http::kTransportTimedOut}, std::nullopt, true},
        {{kHttpTransportErrorDomain, ko::http::kTransportConnectionLost}, std::nullopt, true},
        {{kHttpTransportErrorDomain, ko::http::kTransportHttpProxyFailed}, std::nullopt, true},
        {{CommonHttpHelper::kDecoderErrorDomain, CommonHttpHelper::kBadStatus}, answer(500), true},
        {{CommonHttpHelper::kDecoderErrorDomain, CommonHttpHelper::kBadStatus}, answer(404), false},
        {{CommonHttpHelper::kDecoderErrorDomain, CommonHttpHelper::kNotJson}, answer(200), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommonHttpHelper::blamesEndpoint(c.error, c.response), c.blamed) << c.error.describe();
}

TEST_F(CommonHttpHelperE2E, TimeOutsAreTaggedOnlyWhenTheSystemRedirects) {
    for (const bool redirects : {false, true}) {
        auto s = services(false);
        s.systemRedirects = [redirects] { return redirects; };
        const auto stalled = run(s, emu.httpUrl("/stall-head?ms=3000"), Json{{"httpTimeout", 0.3}});
        ASSERT_TRUE(stalled.error);
        EXPECT_EQ(stalled.error->code, ko::http::kTransportTimedOut);
        const auto notFound = run(s, emu.httpUrl("/json/fail?status=404"), Json());
        ASSERT_TRUE(notFound.error);
        const auto tags = statistics->callsOf("tagHttpError");
        ASSERT_EQ(tags.size(), redirects ? 1u : 0u);
        if (redirects) {
            EXPECT_EQ(tags[0].args[1], ko::http::kTransportTimedOut);
        }
    }
}

TEST_F(CommonHttpHelperE2E, UserCancelFinishesWithoutMarking) {
    directory->script({endpoint("/stall-head", "e", false, true)});
    std::promise<CommonHttpHelper::Result> finished;
    auto task = CommonHttpHelper::dataTaskWithUrlStr(
        services(), "https://svc.zantoko.test/api/x", Json(), {},
        [&](const CommonHttpHelper::Result& result) { finished.set_value(result); });
    ASSERT_TRUE(emu.waitForRequests(1, 10s));
    task->cancel();
    auto future = finished.get_future();
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    const auto result = future.get();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code, ko::http::kTransportCancelled);
    EXPECT_TRUE(directory->failed().empty());
    // A cancelled request is not sent again elsewhere.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(emu.requests().size(), 1u);
    EXPECT_EQ(directory->asked().size(), 1u);
}

TEST_F(CommonHttpHelperE2E, ExceptionInFinishReachesTheGlobalHandlerWrapped) {
    auto handler = std::make_shared<CommonHttpE2EHandler>();
    const auto& global = ko::GlobalExceptionHandler::sharedInstance();
    const auto previous = global->handler();
    global->setHandler(handler);
    auto s = services(false);
    CommonHttpHelper::dataTaskWithUrlStr(s, emu.httpUrl("/json/object"), Json(), {},
                                         [](const CommonHttpHelper::Result&) {
                                             throw ko::Exception("FinishFailed", "the finish block threw");
                                         });
    auto future = handler->caught.get_future();
    const bool ready = future.wait_for(30s) == std::future_status::ready;
    global->setHandler(previous);
    ASSERT_TRUE(ready);
    const ko::Exception wrapped = future.get();
    EXPECT_EQ(wrapped.name(), "BlockOperationException");
    EXPECT_NE(wrapped.reason().find("Exception caught in block. File name: "), std::string::npos);
    ASSERT_NE(wrapped.innerException(), nullptr);
    EXPECT_EQ(wrapped.innerException()->name(), "FinishFailed");
}

TEST_F(CommonHttpHelperE2E, StartLineMasksSecretsAndLeavesOutLongBodies) {
    kotest::LogCapture capture;
    auto s = services(false);
    s.http.cookieHelper = std::make_shared<CommonHttpE2ECookies>();
    run(s, emu.httpUrl("/json/object"),
        Json{{"httpParameter", {{"password", "pw-secret-2"}, {"token", "tk-secret-3"}}}},
        [](CommonHttpHelper::Before& before) {
            before.request.headers.set("Authorization", "Bearer auth-secret-4");
            before.request.headers.set("X-PROXY-SIGN", "sign-secret-5");
        });
    const std::string longBody(400, 'L');
    run(s, emu.httpUrl("/json/object"), Json(),
        [&](CommonHttpHelper::Before& before) { before.request.body = longBody; });
    run(s, emu.httpUrl("/json/object"), Json(),
        [&](CommonHttpHelper::Before& before) { before.request.body = std::string(399, 'S'); });
    std::vector<std::string> starts;
    for (const auto& line : capture.lines())
        if (line.message.find("开始HTTP请求:") != std::string::npos) starts.push_back(line.message);
    ASSERT_EQ(starts.size(), 3u);
    for (const char* secret :
         {"cookie-secret-1", "pw-secret-2", "tk-secret-3", "auth-secret-4", "sign-secret-5"})
        EXPECT_EQ(starts[0].find(secret), std::string::npos) << secret << " in " << starts[0];
    EXPECT_EQ(starts[1].find("LLLL"), std::string::npos);
    EXPECT_NE(starts[2].find(std::string(399, 'S')), std::string::npos);
}

class CommonHttpImageE2E : public CommonHttpHelperE2E {
protected:
    CommonHttpImageE2E() {
        ko::setImageCodec(std::make_shared<kotest::FakeImageCodec>());
        emu.setRoute("/image/fake",
                     [](const ko::httpemu::RecordedRequest&, ko::httpemu::ResponseWriter& writer) {
                         writer.sized(200, {}, kotest::fakeImage(2, 2));
                     });
    }
    ~CommonHttpImageE2E() override { ko::setImageCodec(nullptr); }

    struct Answer {
        std::optional<std::string> path;
        std::optional<ko::Error> error;
    };
    Answer download(const std::string& url, std::optional<std::string> folder = std::nullopt) {
        std::promise<Answer> done;
        CommonHttpHelper::downloadHttpImage(
            services(false), url, folder,
            [&](const std::optional<std::string>& path, const std::optional<ko::Error>& error) {
                done.set_value({path, error});
            });
        auto future = done.get_future();
        EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
        return future.get();
    }
};

TEST_F(CommonHttpImageE2E, DownloadKeepsOneFilePerUrlAndReusesIt) {
    const std::string url = emu.httpUrl("/image/fake");
    const auto first = download(url);
    ASSERT_TRUE(first.path) << (first.error ? first.error->describe() : "");
    EXPECT_EQ(std::filesystem::path(*first.path).filename(), ko::StringHelper::MD5(url).value());
    EXPECT_EQ(std::filesystem::path(*first.path).parent_path().filename(), "share_msg_images");
    EXPECT_EQ(emu.requests().back().method, "GET");
    const std::size_t requests = emu.requests().size();

    const auto second = download(url);
    EXPECT_EQ(second.path, first.path);
    EXPECT_EQ(emu.requests().size(), requests);

    // A zero-size file is fetched again.
    std::ofstream(*first.path, std::ios::trunc).close();
    const auto third = download(url);
    EXPECT_EQ(third.path, first.path);
    EXPECT_EQ(emu.requests().size(), requests + 1);
    EXPECT_GT(std::filesystem::file_size(*first.path), 0u);
}

TEST_F(CommonHttpImageE2E, BodiesThatAreNoImageLeaveNoFile) {
    for (const char* target : {"/image/garbage", "/image/empty", "/image/png"}) {
        SCOPED_TRACE(target);
        const auto answer = download(emu.httpUrl(target), "/other_images");
        EXPECT_FALSE(answer.path);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->domain, CommonHttpHelper::kNoImageDomain);
        EXPECT_EQ(answer.error->code, -1);
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kotest::dataRoot()))
        EXPECT_NE(entry.path().parent_path().filename(), "other_images") << entry.path();

    const auto missing = download(emu.httpUrl("/status?code=404"));
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(missing.error->domain, CommonHttpHelper::kDecoderErrorDomain);
}

TEST_F(CommonHttpImageE2E, EmptyUrlAnswersAtOnce) {
    bool called = false;
    CommonHttpHelper::downloadHttpImage(
        services(false), "", std::nullopt,
        [&](const std::optional<std::string>& path, const std::optional<ko::Error>& error) {
            called = true;
            EXPECT_FALSE(path);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->domain, "downloadImageResourceWithHttp url empty");
            EXPECT_EQ(error->code, -1);
        });
    EXPECT_TRUE(called);
    EXPECT_TRUE(emu.requests().empty());
}

}  // namespace
