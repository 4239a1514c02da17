// The loopback IM server's scripts against the real socket link. Listening
// side: a port that refuses, delays, cuts its output, sends a short first
// reply or a wrong version; alone, each makes the link fail with 100001, and
// raced beside a sound port, the sound port wins. Heartbeat: a late echo.
#include "ImServer.h"
#include "RsaHandshakeServer.h"
#include "core/LinkProbe.h"
#include "platform/Deployment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

using ko::imserver::ListenScript;
using namespace std::chrono_literals;

ListenScript refusing() {
    ListenScript s;
    s.refuse = true;
    return s;
}
ListenScript delayed(std::chrono::milliseconds delay) {
    ListenScript s;
    s.firstReplyDelay = delay;
    return s;
}
ListenScript closingAfter(std::size_t bytes) {
    ListenScript s;
    s.closeAfterBytes = bytes;
    return s;
}
ListenScript shortReply(std::size_t bytes) {
    ListenScript s;
    s.shortFirstReply = bytes;
    return s;
}
ListenScript wrongVersion() {
    ListenScript s;
    s.firstReplyVersion = 0x00020000;
    return s;
}

struct Case {
    const char* name;
    ListenScript script;
};

// Each leaves the link without a whole first frame header, so the racer never
// takes the port.
const Case kHeaderlessScripts[] = {
    {"refuse", refusing()},
    {"close inside the first header", closingAfter(20)},
    {"short first reply, header cut", shortReply(10)},
    {"wrong version", wrongVersion()},
    {"first reply later than the race allows", delayed(3s)},
};

class ImServerListenE2E : public ::testing::Test {
protected:
    ImServerListenE2E() : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}
    void TearDown() override { server.stop(); }

    ko::imserver::ImServer server;
};

TEST_F(ImServerListenE2E, EachScriptAloneFailsTheLinkWith100001) {
    std::vector<Case> cases(std::begin(kHeaderlessScripts), std::end(kHeaderlessScripts));
    // The racer takes a port once a whole header came; the cut then closes the link.
    cases.push_back({"close inside the first reply", closingAfter(60)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int port = server.listen(0, c.script);
        ASSERT_NE(port, 0);
        const int acceptedBefore = server.acceptedCount();
        // Short race limits: the scripts that keep silent end in the race's time-out.
        kotest::LinkProbe client(std::vector<int>{port}, {.race = 50ms});
        EXPECT_EQ(client.connectAndWait(), "closed:100001");
        EXPECT_GT(server.acceptedCount(), acceptedBefore);
    }
    EXPECT_EQ(server.connectedCount(), 0);
}

TEST_F(ImServerListenE2E, RacedBesideASoundPortTheSoundPortWins) {
    const int sound = server.start();
    ASSERT_NE(sound, 0);
    for (const Case& c : kHeaderlessScripts) {
        SCOPED_TRACE(c.name);
        const int scripted = server.listen(0, c.script);
        ASSERT_NE(scripted, 0);
        kotest::LinkProbe client(std::vector<int>{scripted, sound});
        ASSERT_EQ(client.connectAndWait(), "connected:200:0");
        EXPECT_EQ(client.link->snapshot().port, sound);
    }
    EXPECT_EQ(server.ports().size(), std::size(kHeaderlessScripts) + 1);
}

TEST_F(ImServerListenE2E, AFirstReplyDelayWithinTheRaceIsWaitedFor) {
    const int port = server.listen(0, delayed(200ms));
    {
        kotest::LinkProbe client(std::vector<int>{port});
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(client.connectAndWait(), "connected:200:0");
        EXPECT_GE(std::chrono::steady_clock::now() - begin, 200ms);
    }
    // A script set later holds for the next connections.
    server.setListenScript(port, refusing());
    {
        kotest::LinkProbe client(std::vector<int>{port}, {.race = 50ms});
        EXPECT_EQ(client.connectAndWait(), "closed:100001");
    }
    server.setListenScript(port, {});
    kotest::LinkProbe client(std::vector<int>{port});
    EXPECT_EQ(client.connectAndWait(), "connected:200:0");
}

// One heartbeat second lasts 80 ms here: the echo is awaited for 10 of them.
TEST_F(ImServerListenE2E, AnEchoLaterThanTheLinkWaitsIsATimeOut) {
    struct Case {
        std::chrono::milliseconds echoDelay;
        bool timeOut;
    };
    for (const Case c : {Case{50ms, false}, Case{2500ms, true}}) {
        SCOPED_TRACE(c.echoDelay.count());
        ko::imserver::HandshakeScript script;
        script.s4.keepAlive = 270;  // heartbeats only on request
        script.echoDelay = c.echoDelay;
        server.setScript(script);
        const int port = server.listen();
        kotest::LinkProbe client(std::vector<int>{port}, {.heartbeat = 80ms});
        ASSERT_EQ(client.connectAndWait(), "connected:200:0");
        client.link->notifiedSendKeepAlive(10);
        const auto timeout =
            client.probe.events.waitUntil([](const std::string& e) { return e == "timeout"; },
                                          c.timeOut ? kotest::kRecordWaitTimeout : 1500ms);
        EXPECT_EQ(timeout.has_value(), c.timeOut);
        EXPECT_TRUE(server.frames.waitUntil([&](const ko::imserver::ReceivedFrame& f) {
            return f.kind == ko::imserver::ReceivedFrame::kHeartbeat &&
                   f.connection == server.acceptedCount();
        }));
    }
}

}  // namespace
