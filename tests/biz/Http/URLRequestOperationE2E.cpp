// The request operation against the loopback emulator and its proxy.
#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/ExecutionControl.h"
#include "Biz/Http/HttpHelper.h"
#include "Biz/Http/HttpResponseFileParser.h"
#include "Biz/Http/HttpResponseMemoryParser.h"
#include "Biz/Http/URLRequestOperation.h"
#include "HttpEmu.h"
#include "biz/fakes/FakeHttpServices.h"
#include "platform/Exception.h"
#include "platform/MainQueue.h"
#include "platform/ManualClock.h"
#include "platform/NotificationCenter.h"
#include "platform/http/TransportError.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

using ko::URLRequestOperation;
using ko::http::URLRequest;
using ko::httpemu::HttpEmu;
using Json = nlohmann::ordered_json;

// The percentages a control reports, in order.
struct URLRequestOperationE2EProgress {
    std::mutex lock;
    std::vector<double> values;
    void listen(const std::shared_ptr<ko::ExecutionControl>& control) {
        control->onProgressUpdate()->addEventListener(
            ko::Block_IEventListener::create([this](const void*, const std::any& data) {
                const auto* json = std::any_cast<Json>(&data);
                if (!json) return;
                std::lock_guard guard(lock);
                values.push_back(json->value("percentage", -1.0));
            }));
    }
    std::vector<double> snapshot() {
        std::lock_guard guard(lock);
        return values;
    }
};

class URLRequestOperationE2E : public ::testing::Test {
protected:
    ko::HttpContext context() {
        ko::HttpContext c;
        c.engine = engine;
        c.endpoints = endpoints;
        c.login = login;
        c.proxyTransferManager = sign;
        c.cloudFiles = cloudFiles;
        c.caFile = emu.caFile();
        return c;
    }
    static URLRequest request(std::string url, std::string method = "GET") {
        URLRequest r;
        r.url = std::move(url);
        r.httpMethod = std::move(method);
        return r;
    }
    std::shared_ptr<ko::ExecutionControl> control(std::shared_ptr<void> bindObject = nullptr) {
        return ko::ExecutionControl::create(cancelPort, bindObject);
    }
    void cancel() { cancelPort->fireEvent(this, std::any()); }

    HttpEmu emu;
    std::shared_ptr<ko::http::HttpEngine> engine = ko::http::HttpEngine::create();
    std::shared_ptr<kotest::FakeEndpointDirectory> endpoints =
        std::make_shared<kotest::FakeEndpointDirectory>();
    std::shared_ptr<kotest::FakeLoginStatus> login = std::make_shared<kotest::FakeLoginStatus>();
    std::shared_ptr<kotest::FakeProxySign> sign = std::make_shared<kotest::FakeProxySign>();
    std::shared_ptr<kotest::FakeCloudFileTransfer> cloudFiles =
        std::make_shared<kotest::FakeCloudFileTransfer>();
    std::shared_ptr<ko::EventPort> cancelPort = ko::EventPort::create(static_cast<const void*>(this));
};

std::string urlRequestOperationE2EBody(const std::shared_ptr<ko::URLResponseWrapper>& wrapper) {
    const auto data = wrapper->resultData();
    const auto* bytes = std::get_if<std::string>(&data);
    return bytes ? *bytes : std::string("<none>");
}

TEST_F(URLRequestOperationE2E, PostReachesHundredAtTheHeadAndDownloadCountsForNothing) {
    auto c = control();
    URLRequestOperationE2EProgress progress;
    progress.listen(c);
    URLRequest post = request(emu.httpUrl("/sized?bytes=5000"), "POST");
    post.body = std::string(20000, 'x');
    const auto wrapper = URLRequestOperation::create(context(), post)->sendRequest(c);
    ASSERT_FALSE(wrapper->error().isError()) << wrapper->error().describe();
    const auto values = progress.snapshot();
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100.0);
    EXPECT_EQ(urlRequestOperationE2EBody(wrapper).size(), 5000u);
}

TEST_F(URLRequestOperationE2E, ChunkedGetStaysAtZeroUntilTheEnd) {
    auto c = control();
    URLRequestOperationE2EProgress progress;
    progress.listen(c);
    const auto wrapper =
        URLRequestOperation::create(context(), request(emu.httpUrl("/chunked?bytes=300000&chunk=1000")))
            ->sendRequest(c);
    ASSERT_FALSE(wrapper->error().isError());
    const auto values = progress.snapshot();
    ASSERT_FALSE(values.empty());
    for (std::size_t i = 0; i + 1 < values.size(); ++i) EXPECT_EQ(values[i], 0.0) << i;
    EXPECT_EQ(values.back(), 100.0);
    EXPECT_TRUE(ko::httpemu::httpEmuIsPattern(urlRequestOperationE2EBody(wrapper), 0));
}

TEST_F(URLRequestOperationE2E, ProgressInsideHalfASecondKeepsOnlyTheLatestValue) {
    auto clock = std::make_shared<ko::ManualClock>();
    auto ctx = context();
    ctx.clock = clock;
    auto c = control();
    URLRequestOperationE2EProgress progress;
    progress.listen(c);
    const auto operation = URLRequestOperation::create(ctx, request(emu.httpUrl("/sized")));
    const auto pump = [] { ko::MainQueue::runUntil([] { return false; }, std::chrono::milliseconds(50)); };
    operation->publishProgress(10, nullptr, c);  // nothing published before: at once
    EXPECT_EQ(progress.snapshot(), std::vector<double>({10}));

    clock->advance(std::chrono::milliseconds(100));
    operation->publishProgress(20, nullptr, c);  // 0.1 s after the last publication: deferred
    clock->advance(std::chrono::milliseconds(100));
    operation->publishProgress(30, nullptr, c);  // deferred too, and makes 20 stale
    pump();
    EXPECT_EQ(progress.snapshot(), std::vector<double>({10}));
    clock->advance(std::chrono::milliseconds(400));  // 20's turn: dropped
    pump();
    EXPECT_EQ(progress.snapshot(), std::vector<double>({10}));
    clock->advance(std::chrono::milliseconds(100));  // 30's turn, 0.5 s after it arrived
    ko::MainQueue::runUntil([&] { return progress.snapshot().size() == 2; }, std::chrono::seconds(5));
    EXPECT_EQ(progress.snapshot(), std::vector<double>({10, 30}));

    clock->advance(std::chrono::milliseconds(600));
    operation->publishProgress(40, nullptr, c);  // quiet for more than 0.5 s: at once
    EXPECT_EQ(progress.snapshot(), std::vector<double>({10, 30, 40}));
}

TEST_F(URLRequestOperationE2E, MarksTheEndpointOnlyAfterTransportErrorsAnd5xx) {
    struct Case {
        std::string url;
        bool marked;
    };
    const std::vector<Case> cases = {
        {emu.httpUrl("/status?code=404"), false},
        {emu.httpUrl("/status?code=503"), true},
        {emu.httpUrl("/status?code=200"), false},
        {"http://127.0.0.1:" + std::to_string(HttpEmu::refusedPort()) + "/x", true},
        {emu.httpUrl("/reset-head"), true},
    };
    std::atomic<int> offlineNotices{0};
    const auto token = ko::NotificationCenter::defaultCenter().addObserver(
        URLRequestOperation::kOfflineNotificationName, [&](const ko::Notification&) { ++offlineNotices; });
    for (const auto& tc : cases) {
        auto directory = std::make_shared<kotest::FakeEndpointDirectory>();
        directory->script({{tc.url, "", "svc.test", "ep1", false}});
        auto ctx = context();
        ctx.endpoints = directory;
        offlineNotices = 0;
        const auto wrapper =
            URLRequestOperation::create(ctx, request("http://svc.test/x"))->sendRequest(nullptr);
        // Only a failed exchange tells the offline-delay handler; a status is no failure here.
        EXPECT_EQ(offlineNotices.load(), wrapper->error().isError() ? 1 : 0) << tc.url;
        EXPECT_EQ(wrapper->error().isError(), !wrapper->response().has_value()) << tc.url;
        EXPECT_EQ(!directory->failed().empty(), tc.marked) << tc.url;
        if (tc.marked) {
            EXPECT_EQ(directory->failed(), std::vector<std::string>({"svc.test/ep1"}));
        }
    }
    ko::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(URLRequestOperationE2E, NoRequestGivesNoWrapperAndNoEngineAnError) {
    EXPECT_EQ(URLRequestOperation::create(context(), std::nullopt)->sendRequest(nullptr), nullptr);
    EXPECT_EQ(ko::HttpHelper::sendRequest(context(), std::nullopt, nullptr, nullptr), nullptr);
    auto ctx = context();
    ctx.engine = nullptr;
    const auto wrapper =
        URLRequestOperation::create(ctx, request(emu.httpUrl("/sized")))->sendRequest(nullptr);
    EXPECT_EQ(wrapper->error().domain, ko::HttpContext::kErrorDomain);
    EXPECT_TRUE(emu.requests().empty());
    EXPECT_TRUE(endpoints->failed().empty());
}

TEST_F(URLRequestOperationE2E, ACancelNeitherMarksTheEndpointNorKeepsLaterData) {
    endpoints->script(
        {{emu.httpUrl("/trickle?bytes=100000&piece=100&every_ms=5"), "", "svc.test", "ep1", false}});
    auto c = control();
    auto parser = std::make_shared<ko::HttpResponseMemoryParser>();
    auto operation = URLRequestOperation::create(context(), request("http://svc.test/x"), parser);
    std::thread canceller([&] {
        ASSERT_TRUE(emu.waitForRequests(1, std::chrono::seconds(10)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let some body arrive
        cancel();
    });
    const auto wrapper = operation->sendRequest(c);
    canceller.join();
    EXPECT_TRUE(endpoints->failed().empty());
    auto stream = std::dynamic_pointer_cast<ko::http::MemoryOutputStream>(parser->outputStream());
    ASSERT_TRUE(stream);
    const std::size_t atCancel = stream->data().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the server keeps sending meanwhile
    EXPECT_EQ(stream->data().size(), atCancel);
    EXPECT_LT(atCancel, 100000u);
}

TEST_F(URLRequestOperationE2E, ARefusedProxyMovesToTheNextEndpointButNotWithAFileParser) {
    emu.setProxyMode(HttpEmu::ProxyMode::Refuse);
    const ko::KoBMIpEndPoint proxied{emu.httpsUrl("/sized?bytes=100"), emu.proxy(), "svc.test", "p1", true};
    const ko::KoBMIpEndPoint direct{emu.httpsUrl("/sized?bytes=100"), "", "svc.test", "d1", false};
    endpoints->script({proxied, direct});
    const auto wrapper =
        URLRequestOperation::create(context(), request("https://" + emu.serviceHost() + "/x"))
            ->sendRequest(nullptr);
    EXPECT_FALSE(wrapper->error().isError()) << wrapper->error().describe();
    EXPECT_EQ(urlRequestOperationE2EBody(wrapper).size(), 100u);
    EXPECT_EQ(endpoints->failed(), std::vector<std::string>({"svc.test/p1"}));
    EXPECT_EQ(emu.proxyRequests().size(), 1u);

    auto files = std::make_shared<kotest::FakeEndpointDirectory>();
    files->script({proxied, direct});
    auto ctx = context();
    ctx.endpoints = files;
    const auto path = kotest::dataRoot() / "refused-proxy.bin";
    const auto fileWrapper = URLRequestOperation::create(ctx, request("https://" + emu.serviceHost() + "/x"),
                                                         std::make_shared<ko::HttpResponseFileParser>(path))
                                 ->sendRequest(nullptr);
    EXPECT_TRUE(fileWrapper->error().isError());
    EXPECT_EQ(files->asked().size(), 1u);
}

TEST_F(URLRequestOperationE2E, WatermarkRewritesAnAppendingFile) {
    const auto path = kotest::dataRoot() / "watermark.bin";
    { std::ofstream(path) << "old content that must go"; }
    auto parser = std::make_shared<ko::HttpResponseFileParser>(path, true);
    const auto wrapper =
        URLRequestOperation::create(context(), request(emu.httpUrl("/watermark?value=true&bytes=52")), parser)
            ->sendRequest(nullptr);
    ASSERT_FALSE(wrapper->error().isError());
    std::ifstream in(path, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.size(), 52u);
    EXPECT_TRUE(ko::httpemu::httpEmuIsPattern(content, 0));

    // Without the mark the file is appended to.
    auto appending = std::make_shared<ko::HttpResponseFileParser>(path, true);
    URLRequestOperation::create(context(), request(emu.httpUrl("/watermark?value=false&bytes=10")), appending)
        ->sendRequest(nullptr);
    EXPECT_EQ(std::filesystem::file_size(path), 62u);
}

TEST_F(URLRequestOperationE2E, GatewayHeadersFollowTheStageTheSignatureAndTheEndpoint) {
    struct Case {
        bool viaGateway;
        int stage;
        std::string sign;
        int inner;
        std::vector<std::string> expected;  // "X-ZANTO-INNER", "X-PROXY-SIGN", "X-DIST-PROXY" present
    };
    const std::vector<Case> cases = {
        {true, 6, "sig-1", 1, {"X-ZANTO-INNER", "X-PROXY-SIGN", "X-DIST-PROXY"}},
        {true, 6, "", 2, {"X-DIST-PROXY"}},
        {true, 9, "sig-1", 1, {}},
        {false, 6, "sig-1", 1, {}},
        {true, 8, "sig-1", 0, {"X-PROXY-SIGN", "X-DIST-PROXY"}},
    };
    for (const auto& tc : cases) {
        auto cloudRequest = std::make_shared<kotest::FakeCloudFileRequest>(tc.viaGateway, tc.stage);
        cloudFiles->requests = {cloudRequest};
        sign->sign = tc.sign;
        auto server = std::make_shared<kotest::FakeInnerNetworkServer>();
        server->innerNetworkStatus = tc.inner;
        auto ctx = context();
        ctx.serverManager = server;
        const ko::KoBMIpEndPoint endpoint{"x", "10.0.0.9:8080", "svc.test", "p1", false};
        URLRequest r = request("https://svc.test/x");
        URLRequestOperation::create(ctx, r)->modifyURlRequestHeader(r, &endpoint, control(cloudRequest));
        std::vector<std::string> present;
        for (const char* name : {"X-ZANTO-INNER", "X-PROXY-SIGN", "X-DIST-PROXY"})
            if (r.headers.contains(name)) present.push_back(name);
        EXPECT_EQ(present, tc.expected) << tc.stage << " " << tc.sign;
        if (r.headers.contains("X-PROXY-SIGN")) {
            EXPECT_EQ(*r.headers.value("X-PROXY-SIGN"), tc.sign);
        }
        if (r.headers.contains("X-DIST-PROXY")) {
            EXPECT_EQ(*r.headers.value("X-DIST-PROXY"), "10.0.0.9:8080");
        }
    }
}

TEST_F(URLRequestOperationE2E, AnAddressUrlNeedsTheServiceNameOnItsCertificate) {
    endpoints->script({{emu.httpsUrl("/sized?bytes=10"), "", emu.serviceHost(), "a", false}});
    const auto good = URLRequestOperation::create(context(), request("https://" + emu.serviceHost() + "/x"))
                          ->sendRequest(nullptr);
    EXPECT_FALSE(good->error().isError()) << good->error().describe();

    endpoints->script({{emu.wrongNameHttpsUrl("/sized?bytes=10"), "", emu.serviceHost(), "b", false}});
    const auto bad = URLRequestOperation::create(context(), request("https://" + emu.serviceHost() + "/x"))
                         ->sendRequest(nullptr);
    EXPECT_TRUE(bad->error().isError());
    EXPECT_FALSE(bad->response().has_value());
}

TEST_F(URLRequestOperationE2E, ACancelledControlRaisesCancelExceptionWithTheUrl) {
    auto c = control();
    cancel();
    ASSERT_TRUE(c->isCancelled());
    const std::string url = emu.httpUrl("/sized");
    try {
        URLRequestOperation::create(context(), request(url))->sendRequest(c);
        FAIL() << "no exception";
    } catch (const ko::Exception& e) {
        EXPECT_EQ(e.name(), "CancelException");
        EXPECT_EQ(e.userInfo().value("requestURL", ""), url);
    }
    EXPECT_TRUE(emu.requests().empty());
}

TEST_F(URLRequestOperationE2E, GoingOfflineStopsTheExchangeWithClientOffline) {
    std::thread offline([&] {
        ASSERT_TRUE(emu.waitForRequests(1, std::chrono::seconds(10)));
        login->changeStatus(1);  // still on line: nothing happens
        login->changeStatus(0);
    });
    const auto wrapper =
        URLRequestOperation::create(context(), request(emu.httpUrl("/stall-head")))->sendRequest(nullptr);
    offline.join();
    EXPECT_EQ(wrapper->error().domain, "client offline");
    EXPECT_EQ(wrapper->error().code, 400);
    EXPECT_TRUE(endpoints->failed().empty());
}

TEST_F(URLRequestOperationE2E, NoSecretHeaderValueReachesTheLog) {
    kotest::LogCapture capture;
    URLRequest r = request(emu.httpUrl("/sized?bytes=10"), "POST");
    r.headers.set("Cookie", "kouss=cookie-secret-1");
    r.headers.set("Authorization", "Bearer auth-secret-2");
    r.headers.set("X-PROXY-SIGN", "sign-secret-3");
    r.body = "password=body-secret-4&token=body-secret-5";
    URLRequestOperation::create(context(), r)->sendRequest(nullptr);
    ASSERT_FALSE(capture.lines().empty());
    for (const auto& line : capture.lines())
        for (const char* secret :
             {"cookie-secret-1", "auth-secret-2", "sign-secret-3", "body-secret-4", "body-secret-5"})
            EXPECT_EQ(line.message.find(secret), std::string::npos) << line.message;
    // The request still carried them.
    ASSERT_EQ(emu.requests().size(), 1u);
    EXPECT_EQ(*emu.requests()[0].headers.value("X-PROXY-SIGN"), "sign-secret-3");
}

}  // namespace
