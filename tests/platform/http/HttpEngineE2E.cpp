// The transfer engine against the loopback emulator and its proxy: heads,
// bodies, upload progress, cancels, time-outs, resets, proxies and the
// certificate name check, all across real sockets.
#include "HttpEmu.h"
#include "HttpEngineTestSupport.h"
#include "platform/http/TransportError.h"

#include <gtest/gtest.h>

#include <future>

namespace ko::http {
namespace {

using ko::httpemu::HttpEmu;
using testing::MemoryTestStream;
using testing::TransferRecorder;

class HttpEngineE2E : public ::testing::Test {
protected:
    struct Outcome {
        std::shared_ptr<MemoryTestStream> body = std::make_shared<MemoryTestStream>();
        std::unique_ptr<TransferRecorder> recorder = std::make_unique<TransferRecorder>();
        std::shared_ptr<HttpTransfer> transfer;
        Error error;
    };

    Outcome startRequest(URLRequest request, TransferSettings settings = {}) {
        Outcome out;
        out.transfer = engine->start(request, settings, out.body, queue, out.recorder->handlers());
        return out;
    }
    Outcome run(URLRequest request, TransferSettings settings = {}) {
        Outcome out = startRequest(std::move(request), std::move(settings));
        out.error = out.recorder->waitDone();
        return out;
    }
    static URLRequest get(std::string url, double timeout = 10) {
        URLRequest request;
        request.url = std::move(url);
        request.timeoutInterval = timeout;
        return request;
    }
    TransferSettings tls() const {
        TransferSettings settings;
        settings.serviceHost = emu.serviceHost();
        settings.caFile = emu.caFile();
        return settings;
    }

    HttpEmu emu;
    std::shared_ptr<HttpEngine> engine = HttpEngine::create();
    std::shared_ptr<SerialQueue> queue = SerialQueue::create("HttpEngineE2E");
};

TEST_F(HttpEngineE2E, DeliversStatusHeadAndBodyForEachStatus) {
    struct Case {
        int status;
        std::size_t bodySize;
    };
    for (const Case c :
         {Case{200, 10}, Case{204, 0}, Case{206, 100}, Case{404, 10}, Case{500, 10}, Case{503, 10}}) {
        SCOPED_TRACE(c.status);
        auto out = run(get(emu.httpUrl("/status?code=" + std::to_string(c.status))));
        EXPECT_FALSE(out.error) << out.error.describe();  // statuses are judged above the engine
        ASSERT_TRUE(out.recorder->head);
        EXPECT_EQ(out.recorder->head->statusCode, c.status);
        EXPECT_EQ(out.body->data().size(), c.bodySize);
        EXPECT_EQ(out.recorder->events.front(), "head");
        EXPECT_EQ(out.recorder->events.back(), "complete");
    }
    EXPECT_EQ(emu.requests().size(), 6u);
}

TEST_F(HttpEngineE2E, StreamsSizedAndChunkedBodiesIntoTheStream) {
    struct Case {
        std::string target;
        std::int64_t expectedLength;
    };
    for (const Case& c :
         {Case{"/sized?bytes=3000000", 3000000}, Case{"/chunked?bytes=250000&chunk=777", -1}}) {
        SCOPED_TRACE(c.target);
        auto out = run(get(emu.httpUrl(c.target)));
        ASSERT_FALSE(out.error) << out.error.describe();
        EXPECT_EQ(out.recorder->head->expectedContentLength, c.expectedLength);
        const std::string data = out.body->data();
        EXPECT_EQ(data.size(), c.expectedLength > 0 ? 3000000u : 250000u);
        EXPECT_TRUE(httpemu::httpEmuIsPattern(data, 0));
        ASSERT_FALSE(out.recorder->progress.empty());
        EXPECT_EQ(out.recorder->progress.back().bytesReceived, static_cast<std::int64_t>(data.size()));
        EXPECT_EQ(out.recorder->progress.back().bytesExpectedToReceive, c.expectedLength);
    }
}

TEST_F(HttpEngineE2E, PostReportsUploadProgressAndSendsTheCallersHeadersOnly) {
    URLRequest request = get(emu.httpUrl("/status?code=200"));
    request.httpMethod = "POST";
    request.body = std::string(4 * 1024 * 1024, 'u');
    request.body->replace(0, 5, std::string("\0\r\n\"x", 5));
    request.headers.set("X-Empty", "");
    auto out = run(request);
    ASSERT_FALSE(out.error) << out.error.describe();
    ASSERT_FALSE(out.recorder->progress.empty());
    const auto& last = out.recorder->progress.back();
    EXPECT_EQ(last.bytesSent, 4 * 1024 * 1024);
    EXPECT_EQ(last.bytesExpectedToSend, 4 * 1024 * 1024);
    const auto recorded = emu.requests().at(0);
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.body, *request.body);
    EXPECT_FALSE(recorded.headers.contains("Content-Type"));
    EXPECT_FALSE(recorded.headers.contains("Expect"));
    EXPECT_EQ(recorded.headers.value("X-Empty"), "");
}

TEST_F(HttpEngineE2E, OtherMethodsWithAndWithoutBody) {
    URLRequest put = get(emu.httpUrl("/status?code=200"));
    put.httpMethod = "PUT";
    put.body = "abc";
    URLRequest head = get(emu.httpUrl("/sized?bytes=500"));
    head.httpMethod = "HEAD";
    URLRequest del = get(emu.httpUrl("/status?code=204"));
    del.httpMethod = "DELETE";
    for (const auto& request : {put, head, del}) {
        SCOPED_TRACE(request.httpMethod);
        auto out = run(request);
        ASSERT_FALSE(out.error) << out.error.describe();
        EXPECT_TRUE(out.body->data().empty() || request.httpMethod == "PUT");
    }
    const auto recorded = emu.requests();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[0].method, "PUT");
    EXPECT_EQ(recorded[0].body, "abc");
    EXPECT_EQ(recorded[1].method, "HEAD");
    EXPECT_EQ(recorded[2].method, "DELETE");
}

TEST_F(HttpEngineE2E, CancelMidBodyStopsTheStreamAtOnce) {
    // The route sends part of the body, waits for the cancel, then sends the
    // rest: none of the rest may reach the stream.
    std::promise<void> cancelled;
    std::promise<void> routeDone;
    emu.setRoute("/cancel-probe", [&](const httpemu::RecordedRequest&, httpemu::ResponseWriter& writer) {
        HeaderFields fields;
        fields.set("Content-Length", "2000000");
        writer.head(200, fields);
        writer.write(std::string(5000, 'a'));
        cancelled.get_future().wait();
        for (int i = 0; i < 200 && writer.write(std::string(10000, 'b')); ++i) {
        }
        routeDone.set_value();
    });
    auto out = startRequest(get(emu.httpUrl("/cancel-probe")));
    ASSERT_TRUE(out.body->waitForSize(5000));
    const auto before = std::chrono::steady_clock::now();
    out.transfer->cancel();
    const std::string atCancel = out.body->data();
    cancelled.set_value();
    const Error error = out.recorder->waitDone();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_EQ(error.domain, kHttpTransportErrorDomain);
    EXPECT_EQ(error.code, kTransportCancelled);
    EXPECT_TRUE(out.transfer->isCancelled());
    ASSERT_EQ(routeDone.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(out.body->data(), atCancel);
    EXPECT_EQ(atCancel.find('b'), std::string::npos);
    EXPECT_EQ(engine->activeTransfers(), 0u);
}

TEST_F(HttpEngineE2E, CancelBeforeTheStartCompletesWithoutSending) {
    auto out = startRequest(get(emu.httpUrl("/stall-head")));
    out.transfer->cancel();
    EXPECT_EQ(out.recorder->waitDone().code, kTransportCancelled);
}

TEST_F(HttpEngineE2E, NoProgressForTheTimeOutIntervalTimesOut) {
    for (const std::string target : {"/stall-head", "/stall-body?bytes=100000"}) {
        SCOPED_TRACE(target);
        const auto before = std::chrono::steady_clock::now();
        auto out = run(get(emu.httpUrl(target), 0.3));
        EXPECT_EQ(out.error.code, kTransportTimedOut) << out.error.describe();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(3));
    }
    // A slow but steady body is progress, not a time-out.
    auto out = run(get(emu.httpUrl("/trickle?bytes=60&piece=10&every_ms=100"), 0.3));
    EXPECT_FALSE(out.error) << out.error.describe();
    EXPECT_EQ(out.body->data().size(), 60u);
}

TEST_F(HttpEngineE2E, ResetIsConnectionLost) {
    for (const std::string target : {"/reset-body?bytes=100000", "/reset-head"}) {
        SCOPED_TRACE(target);
        auto out = run(get(emu.httpUrl(target)));
        EXPECT_EQ(out.error.code, kTransportConnectionLost) << out.error.describe();
    }
}

TEST_F(HttpEngineE2E, ForwardsThroughTheProxyInBothForms) {
    TransferSettings viaProxy = tls();
    viaProxy.proxy = emu.proxy();
    auto plain = run(get(emu.httpUrl("/sized?bytes=1234")), viaProxy);
    ASSERT_FALSE(plain.error) << plain.error.describe();
    EXPECT_EQ(plain.body->data().size(), 1234u);
    auto secure = run(get(emu.httpsUrl("/sized?bytes=4321")), viaProxy);
    ASSERT_FALSE(secure.error) << secure.error.describe();
    EXPECT_EQ(secure.body->data().size(), 4321u);

    const auto proxied = emu.proxyRequests();
    ASSERT_EQ(proxied.size(), 2u);
    EXPECT_EQ(proxied[0].method, "GET");
    EXPECT_EQ(proxied[0].target, emu.httpUrl("/sized?bytes=1234"));
    EXPECT_EQ(proxied[1].method, "CONNECT");
    EXPECT_EQ(proxied[1].target, "127.0.0.1:" + std::to_string(emu.httpsPort()));
    ASSERT_EQ(emu.requests().size(), 2u);
    EXPECT_EQ(emu.requests()[0].target, "/sized?bytes=1234");
    EXPECT_TRUE(emu.requests()[1].tls);
}

TEST_F(HttpEngineE2E, ProxyFailuresMapToProxyCodes) {
    const std::string refused = "127.0.0.1:" + std::to_string(HttpEmu::refusedPort());
    struct Case {
        const char* name;
        bool https;
        std::optional<HttpEmu::ProxyMode> mode;  // none: nothing listens on the proxy port
        int code;
    };
    const Case cases[] = {
        {"refused, http", false, std::nullopt, kTransportHttpProxyFailed},
        {"refused, https", true, std::nullopt, kTransportHttpsProxyFailed},
        {"CONNECT answered 403", true, HttpEmu::ProxyMode::Refuse, kTransportHttpsProxyRefusedConnect},
        {"reset before the tunnel", true, HttpEmu::ProxyMode::Reset, kTransportHttpsProxyFailed},
        {"reset of a plain request", false, HttpEmu::ProxyMode::Reset, kTransportConnectionLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferSettings settings = tls();
        settings.proxy = c.mode ? emu.proxy() : refused;
        if (c.mode) emu.setProxyMode(*c.mode);
        auto out = run(get(c.https ? emu.httpsUrl("/sized") : emu.httpUrl("/sized")), settings);
        EXPECT_EQ(out.error.domain, kHttpTransportErrorDomain);
        EXPECT_EQ(out.error.code, c.code) << out.error.describe();
    }
    EXPECT_TRUE(emu.requests().empty());
}

TEST_F(HttpEngineE2E, EmptyProxyIgnoresTheEnvironment) {
    ::setenv("http_proxy", ("http://127.0.0.1:" + std::to_string(HttpEmu::refusedPort())).c_str(), 1);
    ::setenv("HTTPS_PROXY", ("http://127.0.0.1:" + std::to_string(HttpEmu::refusedPort())).c_str(), 1);
    auto plain = run(get(emu.httpUrl("/sized?bytes=10")));
    auto secure = run(get(emu.httpsUrl("/sized?bytes=10")), tls());
    ::unsetenv("http_proxy");
    ::unsetenv("HTTPS_PROXY");
    EXPECT_FALSE(plain.error) << plain.error.describe();
    EXPECT_FALSE(secure.error) << secure.error.describe();
}

TEST_F(HttpEngineE2E, CertificateIsCheckedAgainstTheServiceHost) {
    struct Case {
        const char* name;
        std::string url;
        std::string serviceHost;
        bool useTestAuthority;
        int code;  // 0: accepted
    };
    const Case cases[] = {
        {"address URL, certificate names the service", emu.httpsUrl("/sized?bytes=10"), emu.serviceHost(),
         true, 0},
        {"service host differs only in case", emu.httpsUrl("/sized?bytes=10"), "SERVICE.zantoko.test", true,
         0},
        {"certificate names another host", emu.wrongNameHttpsUrl("/sized?bytes=10"), emu.serviceHost(), true,
         kTransportServerCertificateUntrusted},
        {"no service host: the address is checked", emu.httpsUrl("/sized?bytes=10"), "", true,
         kTransportServerCertificateUntrusted},
        {"authority not trusted by the system", emu.httpsUrl("/sized?bytes=10"), emu.serviceHost(), false,
         kTransportServerCertificateUntrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferSettings settings;
        settings.serviceHost = c.serviceHost;
        if (c.useTestAuthority) settings.caFile = emu.caFile();
        auto out = run(get(c.url), settings);
        EXPECT_EQ(out.error.code, c.code) << out.error.describe();
        EXPECT_EQ(out.body->data().size(), c.code == 0 ? 10u : 0u);
    }
    // Only the accepted exchanges reached a route.
    EXPECT_EQ(emu.requests().size(), 2u);
}

TEST_F(HttpEngineE2E, KeepsNoCookies) {
    ASSERT_FALSE(run(get(emu.httpUrl("/set-cookie"))).error);
    ASSERT_FALSE(run(get(emu.httpUrl("/sized?bytes=1"))).error);
    URLRequest withCookie = get(emu.httpUrl("/sized?bytes=1"));
    withCookie.headers.set("Cookie", "mine=2");
    ASSERT_FALSE(run(withCookie).error);
    const auto recorded = emu.requests();
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_FALSE(recorded[1].headers.contains("Cookie"));
    EXPECT_EQ(recorded[2].headers.value("Cookie"), "mine=2");
}

TEST_F(HttpEngineE2E, FollowsRedirectsAndReportsTheFinalHead) {
    auto out = run(get(emu.httpUrl("/redirect?to=/sized?bytes=77")));
    ASSERT_FALSE(out.error) << out.error.describe();
    EXPECT_EQ(out.recorder->head->statusCode, 200);
    EXPECT_EQ(out.recorder->head->url, emu.httpUrl("/sized?bytes=77"));
    EXPECT_EQ(out.body->data().size(), 77u);
    EXPECT_EQ(std::count(out.recorder->events.begin(), out.recorder->events.end(), "head"), 1);
}

TEST_F(HttpEngineE2E, BadURLsFailWithoutTouchingTheNetwork) {
    struct Case {
        std::string url;
        int code;
    };
    for (const Case& c : {Case{"", kTransportBadURL}, Case{"not a url at all", kTransportBadURL},
                          Case{"ftp://127.0.0.1/x", kTransportUnsupportedURL}}) {
        SCOPED_TRACE(c.url);
        auto out = run(get(c.url));
        EXPECT_EQ(out.error.code, c.code) << out.error.describe();
        EXPECT_FALSE(out.recorder->head);
    }
    EXPECT_TRUE(emu.requests().empty());
}

TEST_F(HttpEngineE2E, HeadHandlerChoosesTheStreamBeforeAnyBodyByte) {
    auto first = std::make_shared<MemoryTestStream>();
    auto second = std::make_shared<MemoryTestStream>();
    TransferRecorder recorder;
    engine->start(get(emu.httpUrl("/watermark?bytes=5000")), {}, first, queue, recorder.handlers(second));
    ASSERT_FALSE(recorder.waitDone());
    EXPECT_EQ(recorder.head->headers.value("X-Watermark"), "true");
    EXPECT_TRUE(first->data().empty());
    EXPECT_EQ(second->data().size(), 5000u);
}

TEST_F(HttpEngineE2E, StreamWithoutSpaceOrWithPartialWritesGetsEveryByteOnce) {
    auto out = Outcome{};
    out.body->refuseSpaceTimes = 3;
    out.body->maxWrite = 1000;
    out.transfer =
        engine->start(get(emu.httpUrl("/sized?bytes=200000")), {}, out.body, queue, out.recorder->handlers());
    ASSERT_FALSE(out.recorder->waitDone());
    EXPECT_EQ(out.body->data().size(), 200000u);
    EXPECT_TRUE(httpemu::httpEmuIsPattern(out.body->data(), 0));
}

TEST_F(HttpEngineE2E, StreamFailureEndsTheTransferWithTheStreamsError) {
    auto out = Outcome{};
    out.body->failWrites = true;
    out.transfer =
        engine->start(get(emu.httpUrl("/sized?bytes=200000")), {}, out.body, queue, out.recorder->handlers());
    const Error error = out.recorder->waitDone();
    EXPECT_EQ(error, out.body->failure);

    auto closed = std::make_shared<MemoryTestStream>();
    closed->open();
    closed->close();
    TransferRecorder recorder;
    engine->start(get(emu.httpUrl("/sized?bytes=100")), {}, closed, queue, recorder.handlers());
    EXPECT_EQ(recorder.waitDone().code, kTransportCannotWriteBody);
}

TEST_F(HttpEngineE2E, EmulatorBodiesForTheParsersArriveByteForByte) {
    struct Case {
        std::string target;
        std::string body;
    };
    const Case cases[] = {
        {"/json/object", R"({"code":0,"data":{"name":"emu","list":[1,2]}})"},
        {"/json/array", R"([{"id":1},{"id":2}])"},
        {"/json/malformed", R"({"code":0,"data":)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        auto out = run(get(emu.httpUrl(c.target)));
        ASSERT_FALSE(out.error) << out.error.describe();
        EXPECT_EQ(out.recorder->head->headers.value("Content-Type"), "application/json");
        EXPECT_EQ(out.body->data(), c.body);
    }
    URLRequest multipart = get(emu.httpUrl("/multipart-echo"));
    multipart.httpMethod = "POST";
    multipart.headers.set("Content-Type", "multipart/form-data; boundary=XyZ");
    multipart.body =
        std::string("--XyZ\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\n\0\r\nv\r\n--XyZ--", 64);
    auto echoed = run(multipart);
    ASSERT_FALSE(echoed.error) << echoed.error.describe();
    EXPECT_EQ(echoed.recorder->head->headers.value("Content-Type"), "multipart/form-data; boundary=XyZ");
    EXPECT_EQ(echoed.body->data(), *multipart.body);
}

TEST_F(HttpEngineE2E, ManyConcurrentTransfersAllComplete) {
    std::vector<Outcome> outs;
    for (int i = 0; i < 40; ++i)
        outs.push_back(startRequest(get(emu.httpUrl("/sized?bytes=" + std::to_string(1000 + i)))));
    for (int i = 0; i < 40; ++i) {
        ASSERT_FALSE(outs[i].recorder->waitDone());
        EXPECT_EQ(outs[i].body->data().size(), 1000u + i);
    }
}

TEST_F(HttpEngineE2E, DestroyingTheEngineCancelsWhatRuns) {
    auto out = startRequest(get(emu.httpUrl("/stall-head")));
    ASSERT_TRUE(emu.waitForRequests(1, std::chrono::seconds(10)));
    engine.reset();
    EXPECT_EQ(out.recorder->waitDone().code, kTransportCancelled);
}

}  // namespace
}  // namespace ko::http
