// KoConnection against small loopback peers: each result code, the packet
// size limit, read and write time-outs, and silence after a disconnect,
// deInit or the owner's end. One "second" of the connection's time-outs is
// shortened to kSecond, so no test waits for real seconds.
#include "transport/KoConnection.h"

#include "core/CoreLogCapture.h"
#include "core/TransportTestKit.h"
#include "support/Waiters.h"
#include "transport/IpItem.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace kocore {
namespace {

using namespace std::chrono_literals;
using kotest::ConnectionEvent;
using kotest::PeerConn;

constexpr std::chrono::milliseconds kSecond = 100ms;
constexpr int kOrder = 3;

bool isConnect(const ConnectionEvent& e, int result) {
    return e.kind == ConnectionEvent::kConnect && e.code == result;
}

// ---- without a network ----

TEST(KoConnectionTest, RefusesToSendUnlessConnected) {
    boost::asio::io_context io;
    auto connection = std::make_shared<KoConnection>(io);
    EXPECT_TRUE(connection->isDeInit());
    EXPECT_TRUE(connection->isClosed());
    EXPECT_FALSE(connection->sendData(kotest::heapBytes("new"), 3, 10, 10));

    connection->init("127.0.0.1", 1, IpItem::kFixed, 0, 4, 300);
    EXPECT_FALSE(connection->isDeInit());
    EXPECT_FALSE(connection->sendData(kotest::heapBytes("ready"), 5, 10, 10));
    EXPECT_FALSE(connection->sendData(nullptr, 0, 10, 10));
    EXPECT_EQ(connection->ip(), "127.0.0.1");
    EXPECT_EQ(connection->port(), 1);
    EXPECT_EQ(connection->type(), IpItem::kFixed);

    connection->deInit();
    connection->deInit();  // twice is harmless
    EXPECT_TRUE(connection->isDeInit());
}

TEST(KoConnectionTest, ConnectAfterCloseWithoutInitDoesNothing) {
    boost::asio::io_context io;
    kotest::RecordingConnectionListener listener;
    auto connection = std::make_shared<KoConnection>(io);
    connection->init("127.0.0.1", 1, IpItem::kFixed, 0, 4, 300);
    connection->setListener(&listener);
    connection->disconnectFromHost();
    connection->connectToHost();
    io.run_for(200ms);
    EXPECT_EQ(listener.events.count(), 0u);
}

// ---- on loopback ----

class KoConnectionE2E : public ::testing::Test {
protected:
    void connectTo(const std::string& ip, int port, int connectTimeoutSec = 40) {
        io.run([&] {
            connection->setSecondLength(kSecond);
            connection->init(ip, port, IpItem::kIpList, kOrder, connectTimeoutSec, 300);
            connection->setListener(&listener);
            connection->connectToHost();
        });
    }
    void connectAndWait(int port) {
        connectTo("127.0.0.1", port);
        auto first = listener.events.waitFor(1);
        ASSERT_TRUE(first);
        ASSERT_TRUE(isConnect(*first, kConnectionConnected))
            << "kind " << first->kind << ", code " << first->code;
    }
    // No further record within the given number of shortened seconds.
    void expectQuietFor(int seconds, std::size_t alreadySeen) {
        EXPECT_FALSE(listener.events.waitFor(alreadySeen + 1, kSecond * seconds));
    }
    void TearDown() override {
        io.run([&] { connection->deInit(); });
        io.stop();
    }

    kotest::IoThread io;
    kotest::RecordingConnectionListener listener;
    std::shared_ptr<KoConnection> connection = std::make_shared<KoConnection>(io.io());
};

TEST_F(KoConnectionE2E, ConnectsAndCarriesBytesBothWays) {
    kotest::RecordLog<std::string> peerGot;
    kotest::LoopbackPeer peer([&](PeerConn& conn) {
        peerGot.add(conn.readAtLeast(4));
        conn.sendAll("pong");
        conn.holdUntilStopped();
    });
    connectAndWait(peer.port());
    EXPECT_EQ(listener.events.all()[0].order, kOrder);
    EXPECT_TRUE(connection->isConnected());

    EXPECT_TRUE(connection->sendData(kotest::heapBytes("ping"), 4, 10, 10));
    connection->asyncReadWithTimeout(10, 1);
    auto data = listener.events.waitFor(2);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->kind, ConnectionEvent::kData);
    EXPECT_EQ(data->data, "pong");
    EXPECT_EQ(data->order, kOrder);
    EXPECT_EQ(peerGot.waitFor(1).value_or(""), "ping");
    expectQuietFor(12, 2);  // the read goes on without a time-out
}

TEST_F(KoConnectionE2E, ConnectTimeoutClosesThenReports100) {
    kotest::SilentListener silent;
    connectTo("127.0.0.1", silent.port(), 2);
    auto result = listener.events.waitFor(1);
    ASSERT_TRUE(result);
    EXPECT_TRUE(isConnect(*result, kConnectionConnectTimeout));
    EXPECT_TRUE(connection->isClosed());
    expectQuietFor(4, 1);
}

TEST_F(KoConnectionE2E, RefusedOrUnresolvedConnectReports102) {
    kotest::RefusedPort refused;
    kotest::LoopbackPeer live([](PeerConn& conn) { conn.holdUntilStopped(); });
    // An empty address must not fall back to the local host, where a live
    // peer listens on this very port.
    for (const auto& [ip, port] : {std::pair<std::string, int>{"127.0.0.1", refused.port()},
                                   std::pair<std::string, int>{"", live.port()}}) {
        SCOPED_TRACE(ip);
        listener.events.clear();
        connectTo(ip, port);
        auto result = listener.events.waitFor(1);
        ASSERT_TRUE(result);
        EXPECT_TRUE(isConnect(*result, kConnectionConnectFailed));
        EXPECT_FALSE(connection->isConnected());
        expectQuietFor(2, 1);
    }
    EXPECT_EQ(live.acceptedCount(), 0);
}

TEST_F(KoConnectionE2E, ReconnectsAfterAFailureOnceInitialisedAgain) {
    kotest::RefusedPort refused;
    kotest::LoopbackPeer live([](PeerConn& conn) { conn.holdUntilStopped(); });
    connectTo("127.0.0.1", refused.port());
    ASSERT_TRUE(listener.events.waitFor(1));
    connectTo("127.0.0.1", live.port());
    auto second = listener.events.waitFor(2);
    ASSERT_TRUE(second);
    EXPECT_TRUE(isConnect(*second, kConnectionConnected));
}

TEST_F(KoConnectionE2E, ReadTimeoutClosesThenReports301) {
    kotest::RecordLog<bool> peerSawClose;
    kotest::LoopbackPeer peer([&](PeerConn& conn) { peerSawClose.add(conn.waitForClose()); });
    connectAndWait(peer.port());
    connection->asyncReadWithTimeout(2, 1);
    auto error = listener.events.waitFor(2);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ConnectionEvent::kError);
    EXPECT_EQ(error->code, kConnectionReadTimeout);
    EXPECT_TRUE(connection->isClosed());
    EXPECT_TRUE(peerSawClose.waitFor(1).value_or(false));
    expectQuietFor(3, 2);
}

TEST_F(KoConnectionE2E, PeerEndOfStreamReports302) {
    kotest::LoopbackPeer peer([](PeerConn& conn) { conn.closeStream(); });
    connectAndWait(peer.port());
    connection->asyncReadWithTimeout(0, 1);
    auto error = listener.events.waitFor(2);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ConnectionEvent::kError);
    EXPECT_EQ(error->code, kConnectionReadFailed);
    EXPECT_EQ(error->error, boost::asio::error::eof);
    EXPECT_TRUE(connection->isClosed());
}

TEST_F(KoConnectionE2E, StalledWriteTimesOutWith201) {
    // The peer never reads and keeps a tiny receive window, so the queue
    // stalls once the kernel buffers are full.
    kotest::LoopbackPeer peer([](PeerConn& conn) { conn.stallUntilStopped(); }, "127.0.0.1", 4096);
    connectAndWait(peer.port());
    const std::string packet(kConnectionMaxPacket, 'w');
    int accepted = 0;
    for (int i = 0; i < 120; ++i)
        accepted += connection->sendData(kotest::heapBytes(packet), kConnectionMaxPacket, 3, 10);
    EXPECT_GT(accepted, 0);  // a slow machine may reach the time-out before the last one
    auto error = listener.events.waitFor(2);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ConnectionEvent::kError);
    EXPECT_EQ(error->code, kConnectionWriteTimeout);
    EXPECT_TRUE(connection->isClosed());
    expectQuietFor(4, 2);
}

TEST_F(KoConnectionE2E, WriteToAResetPeerReports202Once) {
    kotest::RecordLog<bool> peerReset;
    kotest::LoopbackPeer peer([&](PeerConn& conn) {
        conn.readAtLeast(2);  // after the client saw its connect succeed
        conn.resetClose();
        peerReset.add(true);
    });
    connectAndWait(peer.port());
    connection->sendData(kotest::heapBytes("go"), 2, 10, 10);
    ASSERT_TRUE(peerReset.waitFor(1));
    // A write racing the reset may still succeed; later ones fail.
    for (int i = 0; i < 50 && listener.events.count() < 2; ++i) {
        connection->sendData(kotest::heapBytes(std::string(1000, 'x')), 1000, 10, 10);
        listener.events.waitFor(2, 20ms);
    }
    auto error = listener.events.waitFor(2);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ConnectionEvent::kError);
    EXPECT_EQ(error->code, kConnectionWriteFailed);
    EXPECT_TRUE(error->error);
    EXPECT_TRUE(connection->isClosed());
    expectQuietFor(3, 2);
}

TEST_F(KoConnectionE2E, PacketOf102400BytesIsSentAndOneByteMoreIsRefused) {
    kotest::CoreLogCapture log;
    kotest::RecordLog<std::string> peerGot;
    kotest::LoopbackPeer peer([&](PeerConn& conn) {
        peerGot.add(conn.readAtLeast(kConnectionMaxPacket));
        conn.holdUntilStopped();
    });
    connectAndWait(peer.port());
    EXPECT_FALSE(connection->sendData(kotest::heapBytes(std::string(kConnectionMaxPacket + 1, 'b')),
                                      kConnectionMaxPacket + 1, 10, 10));
    EXPECT_TRUE(connection->sendData(kotest::heapBytes(std::string(kConnectionMaxPacket, 'a')),
                                     kConnectionMaxPacket, 10, 10));
    // Had the refused packet gone out, its 'b's would have come first.
    EXPECT_EQ(peerGot.waitFor(1).value_or(""), std::string(kConnectionMaxPacket, 'a'));
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Discarding huge packets!!!,size=102401") != std::string::npos;
    }));
}

// Senders on several threads faster than the peer reads (its receive buffer
// is small): some packets go out directly, some only in part, and the rest
// queue and leave in gathered writes while later senders keep trying. The
// peer must get every packet whole, each sender's in the order sent.
TEST_F(KoConnectionE2E, PacketsOfSeveralSendersKeepTheirBoundariesAndEachSendersOrder) {
    constexpr int kSenders = 4, kPackets = 60;
    constexpr std::size_t kPacketSize = 20000;
    constexpr std::size_t kTotal = kSenders * kPackets * kPacketSize;
    kotest::RecordLog<std::string> peerGot;
    kotest::LoopbackPeer peer(
        [&](PeerConn& conn) {
            peerGot.add(conn.readAtLeast(kTotal, 30s));
            conn.holdUntilStopped();
        },
        "127.0.0.1", 4096);
    connectAndWait(peer.port());
    std::vector<std::thread> senders;
    std::atomic<int> accepted{0};
    for (int t = 0; t < kSenders; ++t) {
        senders.emplace_back([&, t] {
            for (int i = 0; i < kPackets; ++i) {
                // "t:iii;" then a filler of the sender's letter, so a torn or
                // merged packet shows.
                char head[8];
                std::snprintf(head, sizeof head, "%d:%03d;", t, i);
                std::string packet(head);
                packet.resize(kPacketSize, static_cast<char>('a' + t));
                accepted +=
                    connection->sendData(kotest::heapBytes(packet), static_cast<int>(kPacketSize), 10, 10);
            }
        });
    }
    for (auto& sender : senders) sender.join();
    EXPECT_EQ(accepted.load(), kSenders * kPackets);
    const std::string got = peerGot.waitFor(1, 30s).value_or("");
    ASSERT_EQ(got.size(), kTotal);
    std::vector<int> next(kSenders, 0);
    for (std::size_t at = 0; at < got.size(); at += kPacketSize) {
        const std::string packet = got.substr(at, kPacketSize);
        const int t = packet[0] - '0';
        ASSERT_TRUE(t >= 0 && t < kSenders) << "at " << at;
        ASSERT_EQ(packet.substr(0, 6), std::to_string(t) + ":" +
                                           (next[t] < 10    ? "00"
                                            : next[t] < 100 ? "0"
                                                            : "") +
                                           std::to_string(next[t]) + ";")
            << "at " << at;
        ASSERT_EQ(packet.find_first_not_of(static_cast<char>('a' + t), 6), std::string::npos) << "at " << at;
        ++next[t];
    }
    for (int t = 0; t < kSenders; ++t) EXPECT_EQ(next[t], kPackets);
}

TEST_F(KoConnectionE2E, ReadTimeoutOfZeroArmsNoTimer) {
    kotest::LoopbackPeer peer([](PeerConn& conn) {
        conn.readAtLeast(3);  // "now", sent after the test waited
        conn.sendAll("late");
        conn.holdUntilStopped();
    });
    connectAndWait(peer.port());
    connection->asyncReadWithTimeout(0, 1);
    expectQuietFor(4, 1);
    connection->sendData(kotest::heapBytes("now"), 3, 0, 10);
    auto data = listener.events.waitFor(2);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data, "late");
}

TEST_F(KoConnectionE2E, TimerOnlyReadIsCancelledByDataAndElseReports301) {
    kotest::LoopbackPeer peer([](PeerConn& conn) {
        conn.readAtLeast(3);
        conn.sendAll("reply");
        conn.holdUntilStopped();
    });
    connectAndWait(peer.port());
    connection->asyncReadWithTimeout(0, 1);  // a read without a time-out is pending
    connection->asyncReadWithTimeout(3, 0);  // arm the timer only
    connection->sendData(kotest::heapBytes("ask"), 3, 10, 10);
    auto data = listener.events.waitFor(2);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data, "reply");
    expectQuietFor(5, 2);  // the data ended the time-out

    connection->asyncReadWithTimeout(3, 0);  // again, and now the peer stays silent
    auto error = listener.events.waitFor(3);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, ConnectionEvent::kError);
    EXPECT_EQ(error->code, kConnectionReadTimeout);
}

TEST_F(KoConnectionE2E, DisconnectDuringConnectReadOrWriteReportsNothing) {
    kotest::SilentListener silent;
    // Each phase checks that nothing follows the disconnect (under load a
    // time-out may beat it).
    const auto disconnect = [&] {
        return io.run([&] {
            connection->disconnectFromHost();
            return listener.events.count();
        });
    };
    connectTo("127.0.0.1", silent.port(), 3);
    expectQuietFor(5, disconnect());
    listener.events.clear();

    kotest::LoopbackPeer peer([](PeerConn& conn) { conn.stallUntilStopped(); }, "127.0.0.1", 4096);
    connectAndWait(peer.port());
    connection->asyncReadWithTimeout(3, 1);
    for (int i = 0; i < 80; ++i)
        connection->sendData(kotest::heapBytes(std::string(kConnectionMaxPacket, 'q')), kConnectionMaxPacket,
                             3, 10);
    const std::size_t seen = disconnect();
    EXPECT_TRUE(connection->isClosed());
    expectQuietFor(6, seen);

    io.run([&] { connection->connectToHost(); });  // no socket until the next init
    expectQuietFor(2, seen);
}

TEST_F(KoConnectionE2E, DeInitFreesTheQueueAndSilencesEverything) {
    kotest::RecordLog<bool> peerSawClose;
    kotest::LoopbackPeer peer([&](PeerConn& conn) { peerSawClose.add(conn.waitForClose()); }, "127.0.0.1",
                              4096);
    connectAndWait(peer.port());
    connection->asyncReadWithTimeout(2, 1);
    for (int i = 0; i < 80; ++i)
        connection->sendData(kotest::heapBytes(std::string(kConnectionMaxPacket, 'd')), kConnectionMaxPacket,
                             2, 10);
    // Under load a time-out may beat the deInit; nothing may follow it.
    const std::size_t seen = io.run([&] {
        connection->deInit();
        return listener.events.count();
    });
    EXPECT_TRUE(connection->isDeInit());
    EXPECT_EQ(connection->listener(), nullptr);
    EXPECT_TRUE(peerSawClose.waitFor(1).value_or(false));
    expectQuietFor(5, seen);
    EXPECT_FALSE(connection->sendData(kotest::heapBytes("x"), 1, 0, 0));
}

TEST_F(KoConnectionE2E, ReportsStopOnceTheOwnerIsGone) {
    auto owner = std::make_shared<kotest::RecordingConnectionListener>();
    connection = std::make_shared<KoConnection>(io.io(), owner);
    kotest::LoopbackPeer peer([](PeerConn& conn) { conn.holdUntilStopped(); });
    io.run([&] {
        connection->setSecondLength(kSecond);
        connection->init("127.0.0.1", peer.port(), IpItem::kCache, kOrder, 2, 300);
        connection->setListener(&listener);
        connection->connectToHost();
        owner.reset();  // the connect completes after this
    });
    connection->asyncReadWithTimeout(1, 1);
    EXPECT_FALSE(connection->sendData(kotest::heapBytes("x"), 1, 0, 0));
    expectQuietFor(4, 0);
}

TEST_F(KoConnectionE2E, QueueIsBounded) {
    kotest::LoopbackPeer peer([](PeerConn& conn) { conn.stallUntilStopped(); }, "127.0.0.1", 4096);
    connectAndWait(peer.port());
    int accepted = 0;
    const int attempts = static_cast<int>(KoConnection::kMaxQueuedBytes / kConnectionMaxPacket) + 40;
    for (int i = 0; i < attempts; ++i)
        accepted += connection->sendData(kotest::heapBytes(std::string(kConnectionMaxPacket, 'z')),
                                         kConnectionMaxPacket, 0, 10);
    EXPECT_LT(accepted, attempts);
    EXPECT_GE(accepted, static_cast<int>(KoConnection::kMaxQueuedBytes / kConnectionMaxPacket));
}

// ---- an unreachable network: a network namespace whose loopback is down ----

// Runs body in a child process inside a new network namespace; returns the
// child's exit code, or -1 when namespaces are not available here.
int runInIsolatedNetwork(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(200);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 200) return -1;
    return WEXITSTATUS(status);
}

TEST(KoConnectionUnreachableE2E, UnreachableNetworkReports101) {
    const int code = runInIsolatedNetwork([] {
        boost::asio::io_context io;
        kotest::RecordingConnectionListener listener;
        auto connection = std::make_shared<KoConnection>(io);
        connection->setSecondLength(kSecond);
        connection->init("127.0.0.1", 9, IpItem::kFixed, 0, 20, 300);
        connection->setListener(&listener);
        connection->connectToHost();
        io.run_for(500ms);
        const auto events = listener.events.all();
        return events.size() == 1 && events[0].kind == ConnectionEvent::kConnect ? events[0].code : 250;
    });
    if (code == -1) GTEST_SKIP() << "network namespaces are not available";
    EXPECT_EQ(code, kConnectionNetUnreachable);
}

}  // namespace
}  // namespace kocore
