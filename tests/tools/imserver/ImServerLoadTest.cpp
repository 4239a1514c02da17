// The loopback IM server under load and hostile clients: connections on a
// pool of I/O threads, the connection cap, the idle time-out, the connection
// table that forgets closed connections, frames that arrive a byte at a time,
// and a push whose wait gives up before its connection is free.
#include "IMNetManager/LinkHandshake.h"
#include "ImServer.h"
#include "ImServerConnection.h"
#include "RawClient.h"
#include "RsaHandshakeServer.h"
#include "core/LinkProbe.h"
#include "platform/Deployment.h"
#include "support/Waiters.h"
#include "wire/IMV1Frame.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using boost::asio::ip::tcp;

kotest::RsaHandshakeServer loadTestKeys() {
    return kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance());
}

using kotest::RawClient;

kocore::LinkHandshake::S2Outcome judgeS2(const std::vector<uint8_t>& frame) {
    kocore::IMRSA rsa(kocore::IMRSAKeys::fromDeployment(ko::Deployment::instance()));
    kocore::LinkHandshake handshake(rsa);
    kocore::FrameBytes s3;
    return handshake.handleS2Data(frame, &s3);
}

// Handshakes from several threads at once on a pool of I/O threads: every
// one gets its S2, and a link that went all the way hears a push. (One core
// link per process: the others are plain sockets.)
TEST(ImServerLoadE2E, HandshakesFromManyThreadsAllGetThroughOnAPoolOfThreads) {
    ko::imserver::ImServer server(loadTestKeys(), {.ioThreads = 4, .readyKeys = 3});
    const int port = server.start();
    ASSERT_NE(port, 0);
    kotest::LinkProbe client(std::vector<int>{port});
    ASSERT_EQ(client.connectAndWait(), "connected:200:0");

    constexpr int kThreads = 6;
    constexpr int kEach = 5;
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            boost::asio::io_context io;
            const kocore::FrameBytes s1 = kocore::LinkHandshake::buildS1({}, {"127.0.0.1", port});
            for (int i = 0; i < kEach; ++i) {
                RawClient raw(io, port);
                boost::asio::write(raw.socket, boost::asio::buffer(s1.bytes().data(), s1.size));
                if (judgeS2(raw.readFrame()) == kocore::LinkHandshake::S2Outcome::kSendS3) ++answered;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(answered.load(), kThreads * kEach);

    const std::string notice = "notice 1.0 N 0\r\nmethod:hello\r\n\r\n";
    EXPECT_EQ(server.push(notice), 1);
    const auto data = client.nextData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->second, notice);
    EXPECT_TRUE(server.waitForOpenAtMost(1, kotest::kGenerousTimeout));
}

TEST(ImServerLoadE2E, ConnectionsOverTheCapAreClosedUntilOneLeaves) {
    ko::imserver::ImServer server(loadTestKeys(), {.maxConnections = 2});
    const int port = server.start();
    boost::asio::io_context io;
    auto first = std::make_unique<RawClient>(io, port);
    RawClient second(io, port);
    // The server answers S1 on both, so both were taken in.
    const kocore::FrameBytes s1 = kocore::LinkHandshake::buildS1({}, {"127.0.0.1", port});
    for (RawClient* client : {first.get(), &second}) {
        boost::asio::write(client->socket, boost::asio::buffer(s1.bytes().data(), s1.size));
        EXPECT_EQ(judgeS2(client->readFrame()), kocore::LinkHandshake::S2Outcome::kSendS3);
    }
    RawClient third(io, port);
    EXPECT_TRUE(third.closedByServer());
    EXPECT_EQ(server.openCount(), 2);

    first.reset();
    ASSERT_TRUE(server.waitForOpenAtMost(1, kotest::kGenerousTimeout));
    kotest::LinkProbe client(std::vector<int>{port});
    EXPECT_EQ(client.connectAndWait(), "connected:200:0");
    EXPECT_EQ(server.acceptedCount(), 4);
}

TEST(ImServerLoadE2E, ASilentConnectionIsClosedAfterTheIdleTimeOut) {
    ko::imserver::ImServer server(loadTestKeys(), {.idleTimeout = 50ms});
    const int port = server.start();
    boost::asio::io_context io;
    RawClient silent(io, port);
    EXPECT_TRUE(silent.closedByServer());
    EXPECT_TRUE(server.waitForOpenAtMost(0, kotest::kGenerousTimeout));
}

TEST(ImServerLoadE2E, ClosedConnectionsLeaveTheTableAndFramesAreKeptOnlyWhenAsked) {
    ko::imserver::ImServer server(loadTestKeys(), {.recordFrames = false});
    const int port = server.start();
    boost::asio::io_context io;
    const kocore::FrameBytes s1 = kocore::LinkHandshake::buildS1({}, {"127.0.0.1", port});
    // A header with a wrong tag: the server reads it and closes at once.
    const std::vector<uint8_t> junk(kocore::IMV1Header::kSize, 0xFF);
    for (int i = 0; i < 300; ++i) {
        RawClient client(io, port);
        boost::asio::write(client.socket, boost::asio::buffer(junk));
        ASSERT_TRUE(client.closedByServer());
    }
    {
        RawClient client(io, port);  // a frame the server takes, answers and keeps no record of
        boost::asio::write(client.socket, boost::asio::buffer(s1.bytes().data(), s1.size));
        EXPECT_EQ(judgeS2(client.readFrame()), kocore::LinkHandshake::S2Outcome::kSendS3);
    }
    ASSERT_TRUE(server.waitForOpenAtMost(0, kotest::kGenerousTimeout));
    EXPECT_EQ(server.acceptedCount(), 301);
    EXPECT_LE(server.trackedCount(), 128u);
    EXPECT_EQ(server.frames.count(), 0u);
}

TEST(ImServerLoadE2E, AFrameSentAByteAtATimeIsCutWhole) {
    ko::imserver::ImServer server(loadTestKeys());
    const int port = server.start();
    boost::asio::io_context io;
    RawClient client(io, port);
    const kocore::FrameBytes s1 = kocore::LinkHandshake::buildS1({}, {"127.0.0.1", port});
    client.socket.set_option(tcp::no_delay(true));
    const auto bytes = s1.bytes();
    // Most bytes reach the server in reads of their own.
    for (std::size_t i = 0; i < s1.size; ++i)
        boost::asio::write(client.socket, boost::asio::buffer(&bytes[i], 1));
    EXPECT_EQ(judgeS2(client.readFrame()), kocore::LinkHandshake::S2Outcome::kSendS3);
    ASSERT_TRUE(server.frames.waitFor(1));
    EXPECT_EQ(server.frames.all()[0].kind, ko::imserver::ReceivedFrame::kS1);
}

// A push waits for a connection whose responder holds its strand, gives up,
// and returns; the push still goes out later, with its own copy of the packet.
TEST(ImServerLoadE2E, APushThatGaveUpWaitingStillSendsItsOwnCopyLater) {
    ko::imserver::ImServer server(loadTestKeys(), {.pushWait = 50ms});
    const int port = server.start();
    kotest::Gate release;
    kotest::CountDown holding(1);
    server.setResponder("hold", [&](ko::imserver::ImServerConnection&, const ko::imserver::ReceivedFrame&) {
        holding.arrive();
        release.wait();
    });
    kotest::LinkProbe client(std::vector<int>{port});
    ASSERT_EQ(client.connectAndWait(), "connected:200:0");
    ASSERT_TRUE(client.send("hold 1.0 R 1\r\nmethod:hold\r\n\r\n", 0x11));
    ASSERT_TRUE(holding.waitFor());

    {
        std::string notice = "notice 1.0 N 0\r\nmethod:late\r\n\r\n";
        EXPECT_EQ(server.push(notice), 0);
        notice.assign(notice.size(), 'x');  // the caller's text is gone
    }
    release.open();
    const auto data = client.nextData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->second, "notice 1.0 N 0\r\nmethod:late\r\n\r\n");
}

}  // namespace
