// The link's wait for each handshake answer, against the loopback IM server:
// a server that accepts and then keeps silent (or sends less than a whole
// answer frame) at S2 or at S4 ends the attempt with 100001, so the connect
// automaton can retry; an answer in time is not affected.
#include "ImServer.h"
#include "RsaHandshakeServer.h"
#include "core/LinkProbe.h"
#include "platform/Deployment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ko::imserver::HandshakeScript;
using ko::imserver::ListenScript;
using ko::imserver::StepAction;

class KoSocketHandshakeWaitE2E : public ::testing::Test {
protected:
    KoSocketHandshakeWaitE2E()
        : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}
    void TearDown() override { server.stop(); }

    ko::imserver::ImServer server;
};

// One link second lasts 30 ms here, so the 10-second wait is 300 ms.
TEST_F(KoSocketHandshakeWaitE2E, ASilentHandshakeStepClosesTheLinkWith100001) {
    struct Case {
        const char* name;
        HandshakeScript script;
        ListenScript listen;
    };
    HandshakeScript silentS2;
    silentS2.s2.action = StepAction::kSilence;
    HandshakeScript silentS4;
    silentS4.s2.acceptFastLogin = false;
    silentS4.s4.action = StepAction::kSilence;
    HandshakeScript sound;
    ListenScript headerOnly;  // a whole frame header, then nothing of its payload
    headerOnly.shortFirstReply = 48;
    const Case cases[] = {
        {"no S2", silentS2, {}},
        {"no S4", silentS4, {}},
        {"S2 cut after its header", sound, headerOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setScript(c.script);
        const int port = server.listen(0, c.listen);
        ASSERT_NE(port, 0);
        kotest::LinkProbe client(std::vector<int>{port}, {.heartbeat = 30ms});
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(client.connectAndWait(), "closed:100001");
        EXPECT_GE(std::chrono::steady_clock::now() - begin, 300ms);
        // The link reports the close, then takes itself down.
        const auto limit = std::chrono::steady_clock::now() + kotest::kRecordWaitTimeout;
        while (client.link->state() != kocore::KoSocket::kDisconnected &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(client.link->state(), kocore::KoSocket::kDisconnected);
    }
}

TEST_F(KoSocketHandshakeWaitE2E, AnAnswerWithinTheWaitConnectsAndTheWaitNeverFiresLater) {
    HandshakeScript script;
    script.s2.acceptFastLogin = false;
    script.s2.delay = 100ms;  // within the 300 ms wait
    script.s4.delay = 100ms;
    script.s4.keepAlive = 270;  // no heartbeat inside the test
    server.setScript(script);
    const int port = server.listen();
    kotest::LinkProbe client(std::vector<int>{port}, {.heartbeat = 30ms});
    ASSERT_EQ(client.connectAndWait(), "connected:200:0");
    // Well past the wait of either step: the connected link stays up.
    const auto closed =
        client.probe.events.waitUntil([](const std::string& e) { return e.rfind("closed:", 0) == 0; }, 800ms);
    EXPECT_FALSE(closed.has_value());
    EXPECT_EQ(client.link->state(), kocore::KoSocket::kConnected);
}

}  // namespace
