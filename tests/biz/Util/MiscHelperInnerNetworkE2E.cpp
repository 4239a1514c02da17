// The company-network test against the loopback emulator: a HEAD request
// for the copyright file, directly, with a 2-second time-out.
#include "Biz/Http/HttpContext.h"
#include "Biz/Util/MiscHelper.h"
#include "HttpEmu.h"
#include "biz/fakes/FakeNetworkServerManager.h"
#include "platform/http/TransportError.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>

namespace {

using ko::MiscHelper;
using ko::httpemu::HttpEmu;
using namespace std::chrono_literals;

struct InnerNetworkAnswer {
    bool reachable = false;
    ko::Error error;
};

class MiscHelperInnerNetworkE2E : public ::testing::Test {
protected:
    InnerNetworkAnswer query() {
        ko::HttpContext context;
        context.engine = engine;
        auto done = std::make_shared<std::promise<InnerNetworkAnswer>>();
        auto calls = std::make_shared<std::atomic<int>>(0);
        MiscHelper::queryInnerWorkStatus(
            context,
            [done, calls](bool reachable, const ko::Error& error) {
                if (calls->fetch_add(1) == 0) done->set_value({reachable, error});
            },
            "127.0.0.1:" + std::to_string(emu.httpPort()));
        auto future = done->get_future();
        EXPECT_EQ(future.wait_for(30s), std::future_status::ready);
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(calls->load(), 1);
        return future.get();
    }

    HttpEmu emu;
    std::shared_ptr<ko::http::HttpEngine> engine = ko::http::HttpEngine::create();
};

TEST_F(MiscHelperInnerNetworkE2E, ReachableWhenTheCopyrightFileAnswersDirectly) {
    const char* previous = std::getenv("http_proxy");
    const std::string saved = previous ? previous : "";
    ::setenv("http_proxy", ("http://" + emu.proxy()).c_str(), 1);
    const auto answer = query();
    if (previous)
        ::setenv("http_proxy", saved.c_str(), 1);
    else
        ::unsetenv("http_proxy");
    EXPECT_TRUE(answer.reachable);
    EXPECT_FALSE(answer.error);
    ASSERT_FALSE(emu.requests().empty());
    EXPECT_EQ(emu.requests().back().method, "HEAD");
    EXPECT_EQ(emu.requests().back().target, "/copyright.txt");
    EXPECT_TRUE(emu.proxyRequests().empty());
}

TEST_F(MiscHelperInnerNetworkE2E, StallOrRejectionIsUnreachableWithTheError) {
    kotest::LogCapture log;
    emu.setRoute("/copyright.txt",
                 [](const ko::httpemu::RecordedRequest&, ko::httpemu::ResponseWriter& writer) {
                     writer.pause(std::chrono::seconds(10));
                 });
    const auto started = std::chrono::steady_clock::now();
    const auto stalled = query();
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(stalled.reachable);
    EXPECT_EQ(stalled.error.code, ko::http::kTransportTimedOut);
    EXPECT_GE(waited, 1900ms);
    EXPECT_LT(waited, 8s);
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.message.find("/copyright.txt无法访问 error:") != std::string::npos;
    EXPECT_TRUE(logged);

    emu.setRoute("/copyright.txt",
                 [](const ko::httpemu::RecordedRequest&, ko::httpemu::ResponseWriter& writer) {
                     ko::http::HeaderFields fields;
                     fields.set("Content-Length", "0");
                     writer.head(404, fields);
                 });
    const auto rejected = query();
    EXPECT_FALSE(rejected.reachable);
    EXPECT_TRUE(rejected.error);
}

TEST_F(MiscHelperInnerNetworkE2E, StatusTextIsUnknownWhileTheTestRuns) {
    // The server session manager stores 1 or 2 when the answer comes, as here.
    kotest::FakeNetworkServerManager server;
    std::promise<void> released;
    emu.setRoute("/copyright.txt",
                 [gate = released.get_future().share()](const ko::httpemu::RecordedRequest&,
                                                        ko::httpemu::ResponseWriter& writer) {
                     gate.wait_for(std::chrono::seconds(1));
                     writer.head(503, {});
                     writer.close();
                 });
    std::promise<void> done;
    ko::HttpContext context;
    context.engine = engine;
    MiscHelper::queryInnerWorkStatus(
        context,
        [&](bool reachable, const ko::Error&) {
            server.innerNetworkStatus = reachable ? 1 : 2;
            done.set_value();
        },
        "127.0.0.1:" + std::to_string(emu.httpPort()));
    ASSERT_TRUE(emu.waitForRequests(1, 10s));
    EXPECT_EQ(MiscHelper::getKoNDSInnerWorkStatusStr(&server), "unknown");
    released.set_value();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_EQ(MiscHelper::getKoNDSInnerWorkStatusStr(&server), "false");
    EXPECT_EQ(MiscHelper::getKoNDSInnerWorkStatusStr(nullptr), "unknown");
}

}  // namespace
