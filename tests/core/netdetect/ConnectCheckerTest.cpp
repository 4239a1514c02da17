// ConnectChecker against loopback ports: one that accepts, one that refuses
// and one whose connects never complete.
#include "netdetect/ConnectChecker.h"

#include "core/TransportTestKit.h"

#include <gtest/gtest.h>

namespace kocore::netchecker {
namespace {

using namespace std::chrono_literals;

bool check(const std::string& host, int port, int timeoutMs, std::string* peer,
           std::chrono::milliseconds second = 1000ms) {
    auto checker = std::make_shared<ConnectChecker>();
    checker->setSecondLength(second);
    checker->init();
    const bool connected = checker->checkConnect(host, port, timeoutMs, *peer);
    checker->deInit();
    return connected;
}

TEST(ConnectCheckerE2E, OpenAndRefusedPorts) {
    kotest::LoopbackPeer open([](kotest::PeerConn& conn) { conn.holdUntilStopped(); });
    kotest::RefusedPort refused;
    std::string peer;
    EXPECT_TRUE(check("127.0.0.1", open.port(), 3000, &peer));
    EXPECT_EQ(peer, "127.0.0.1");
    peer.clear();
    EXPECT_FALSE(check("127.0.0.1", refused.port(), 3000, &peer));
    EXPECT_EQ(peer, "127.0.0.1");
}

TEST(ConnectCheckerE2E, SubSecondTimeoutStillEndsTheCheck) {
    kotest::SilentListener silent;
    std::string peer;
    const auto start = std::chrono::steady_clock::now();
    // 999 ms is one second of the connect timer, here shortened to 50 ms.
    EXPECT_FALSE(check("127.0.0.1", silent.port(), 999, &peer, 50ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(peer, "127.0.0.1");
}

TEST(ConnectCheckerTest, EmptyHostIsNotConnected) {
    std::string peer;
    EXPECT_FALSE(check("", 80, 1000, &peer, 50ms));
}

TEST(ConnectCheckerTest, CheckWithoutInitIsNotConnected) {
    ConnectChecker checker;
    std::string peer;
    EXPECT_FALSE(checker.checkConnect("127.0.0.1", 1, 1000, peer));
    checker.deInit();  // nothing to undo
}

}  // namespace
}  // namespace kocore::netchecker
