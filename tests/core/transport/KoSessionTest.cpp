// KoSession racing connections to small loopback peers on 127.0.0.1-5: the
// first server to answer with a frame header wins and the others are closed;
// replies are judged on whole headers; refusals, silence and an unreachable
// network end the race with 102, 100 and 101. One "second" of the race's
// time limits is shortened per test, so no test waits for real seconds
// except where a long one proves that something did not wait.
#include "transport/KoSession.h"

#include "core/TransportTestKit.h"
#include "transport/IConnection.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>

#include <algorithm>

namespace kocore {
namespace {

using namespace std::chrono_literals;
using kotest::PeerConn;
using kotest::SessionEvent;
using Clock = std::chrono::steady_clock;

// What one race peer saw.
struct PeerOutcome {
    int index = 0;
    std::string s1;
    bool replied = false;
    bool closed = false;  // the client closed the connection
};

std::string loopbackIp(int index) {
    return "127.0.0." + std::to_string(index + 1);
}

// A race peer: reads the S1 the test's callback sends, waits `delay` unless
// the client closes first, then sends `segments` (a short pause between them,
// each its own TCP segment) and waits for the client to close.
kotest::LoopbackPeer::Script answerAfter(int index, std::chrono::milliseconds delay,
                                         std::vector<std::string> segments,
                                         kotest::RecordLog<PeerOutcome>& outcomes) {
    return [=, &outcomes](PeerConn& conn) {
        PeerOutcome outcome;
        outcome.index = index;
        outcome.s1 = conn.readAtLeast(std::string("S1:127.0.0.1:1").size());
        conn.setNoDelay();
        if (conn.waitForClose(delay)) {
            outcome.closed = true;
            outcomes.add(outcome);
            return;
        }
        for (std::size_t i = 0; i < segments.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(30ms);
            conn.sendAll(segments[i]);
        }
        outcome.replied = true;
        outcome.closed = conn.waitForClose(10s);
        outcomes.add(outcome);
    };
}

class KoSessionE2E : public ::testing::Test {
protected:
    using Address = std::pair<std::string, std::vector<int>>;

    void race(const std::vector<Address>& addresses, std::chrono::milliseconds second) {
        io.run([&] {
            session->setSecondLength(second);
            session->clearALLips();
            for (const auto& [ip, ports] : addresses) session->addip(ip, ports, IpItem::kIpList);
            session->init();
            session->setCallback(&callback);
            session->connecttoHost();
        });
    }
    std::optional<SessionEvent> firstConnect(std::chrono::milliseconds timeout = kotest::kRecordWaitTimeout) {
        return callback.events.waitUntil(
            [](const SessionEvent& e) { return e.kind == SessionEvent::kConnect; }, timeout);
    }
    void TearDown() override {
        io.run([&] {
            if (session) session->deInit();
        });
        io.stop();
    }

    kotest::IoThread io;
    kotest::RecordingSessionCallback callback;
    std::shared_ptr<KoSession> session = std::make_shared<KoSession>(io.io());
};

TEST_F(KoSessionE2E, FastestOfFiveAddressesWinsAndTheOthersClose) {
    constexpr auto kSecond = 150ms;
    // Address i joins at i seconds and answers `delay` seconds after its S1:
    // address 2 answers first, at 6 s; the next answer would come at 9 s.
    const int delays[] = {9, 8, 4, 7, 6};
    const std::string s2 = kotest::frameHeader(KoSession::kFrameVersion, "S2-body");
    kotest::RecordLog<PeerOutcome> outcomes;
    std::vector<std::unique_ptr<kotest::LoopbackPeer>> peers;
    std::vector<Address> addresses;
    for (int i = 0; i < 5; ++i) {
        peers.push_back(std::make_unique<kotest::LoopbackPeer>(
            answerAfter(i, kSecond * delays[i], {s2}, outcomes), loopbackIp(i)));
        addresses.push_back({loopbackIp(i), {peers.back()->port()}});
    }
    race(addresses, kSecond);

    auto connect = firstConnect();
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->ip, "127.0.0.3");
    EXPECT_EQ(connect->port, peers[2]->port());
    EXPECT_EQ(connect->code, kConnectionConnected);
    auto data = callback.events.waitFor(2);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data, s2);
    EXPECT_TRUE(session->hasWinner());
    EXPECT_EQ(session->candidateCount(), 0u);

    // Every other server that was reached is closed without having answered.
    for (int i : {0, 1, 3, 4}) {
        if (peers[static_cast<std::size_t>(i)]->acceptedCount() == 0) continue;
        auto outcome = outcomes.waitUntil([i](const PeerOutcome& o) { return o.index == i; });
        ASSERT_TRUE(outcome) << i;
        EXPECT_TRUE(outcome->closed) << i;
        EXPECT_FALSE(outcome->replied) << i;
        EXPECT_EQ(outcome->s1, kotest::RecordingSessionCallback::s1Text(
                                   loopbackIp(i), peers[static_cast<std::size_t>(i)]->port()));
    }
    EXPECT_EQ(peers[0]->acceptedCount(), 1);
    EXPECT_EQ(peers[1]->acceptedCount(), 1);
    EXPECT_EQ(callback.events.count(), 2u);
}

TEST_F(KoSessionE2E, FirstReplyIsJudgedOnAWholeHeader) {
    constexpr auto kSecond = 50ms;
    const std::string header = kotest::frameHeader(KoSession::kFrameVersion, "payload");
    struct Case {
        const char* name;
        std::vector<std::string> segments;
        bool wins;
    };
    const Case cases[] = {
        {"whole header", {header}, true},
        {"header split over two segments", {header.substr(0, 20), header.substr(20)}, true},
        {"header split before the version ends", {header.substr(0, 2), header.substr(2)}, true},
        {"39 bytes", {header.substr(0, 39)}, false},
        {"heartbeat version", {kotest::frameHeader(0x20000)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callback.events.clear();
        kotest::RecordLog<PeerOutcome> outcomes;
        kotest::LoopbackPeer peer(answerAfter(0, 0ms, c.segments, outcomes));
        race({{"127.0.0.1", {peer.port()}}}, kSecond);
        auto connect = firstConnect();
        ASSERT_TRUE(connect);
        if (c.wins) {
            EXPECT_EQ(connect->code, kConnectionConnected);
            EXPECT_EQ(connect->port, peer.port());
            std::string all;
            for (const auto& s : c.segments) all += s;
            EXPECT_EQ(callback.waitForBytes(all.size()), all);  // every byte, header first
        } else {
            EXPECT_EQ(connect->code, kConnectionConnectTimeout);
            EXPECT_EQ(connect->ip, "connect time out");
            EXPECT_EQ(connect->port, 0);
            EXPECT_EQ(callback.receivedBytes(), "");
        }
        io.run([&] { session->deInit(); });
    }
}

TEST_F(KoSessionE2E, AllAddressesRefusingGives102WithoutWaitingForTheSteps) {
    // With a long second, waiting a step per address would take 8 s.
    std::vector<std::unique_ptr<kotest::RefusedPort>> refused;
    std::vector<Address> addresses;
    for (int i = 0; i < 5; ++i) {
        refused.push_back(std::make_unique<kotest::RefusedPort>(loopbackIp(i)));
        addresses.push_back({loopbackIp(i), {refused.back()->port()}});
    }
    const auto start = Clock::now();
    race(addresses, 2s);
    auto connect = firstConnect(1500ms);
    ASSERT_TRUE(connect);
    EXPECT_LT(Clock::now() - start, 1500ms);
    EXPECT_EQ(connect->code, kConnectionConnectFailed);
    EXPECT_EQ(connect->ip, "127.0.0.5");
    EXPECT_EQ(connect->port, refused[4]->port());
    EXPECT_EQ(callback.s1Requests.count(), 0u);
    EXPECT_FALSE(callback.events.waitFor(2, 300ms));
}

TEST_F(KoSessionE2E, BothPortsOfTheOnlyAddressRefusingGives102WithTheLastOne) {
    kotest::RefusedPort first;
    kotest::RefusedPort second;
    race({{"127.0.0.1", {first.port(), second.port()}}}, 2s);
    auto connect = firstConnect(1500ms);
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->code, kConnectionConnectFailed);
    EXPECT_EQ(connect->ip, "127.0.0.1");
    EXPECT_TRUE(connect->port == first.port() || connect->port == second.port());
}

TEST_F(KoSessionE2E, AllSilentGives100AfterTheTotalTimeOut) {
    constexpr auto kSecond = 60ms;
    kotest::RecordLog<PeerOutcome> outcomes;
    std::vector<std::unique_ptr<kotest::LoopbackPeer>> peers;
    std::vector<Address> addresses;
    for (int i = 0; i < 5; ++i) {
        peers.push_back(
            std::make_unique<kotest::LoopbackPeer>(answerAfter(i, 60s, {}, outcomes), loopbackIp(i)));
        addresses.push_back({loopbackIp(i), {peers.back()->port()}});
    }
    const auto start = Clock::now();
    race(addresses, kSecond);
    auto connect = firstConnect();
    ASSERT_TRUE(connect);
    EXPECT_GE(Clock::now() - start, kSecond * 9 - 20ms);  // 5 addresses + 4 s, at most 9
    EXPECT_EQ(connect->code, kConnectionConnectTimeout);
    EXPECT_EQ(connect->ip, "connect time out");
    EXPECT_EQ(connect->port, 0);

    // The addresses joined one after another, and the give-up closed them all.
    const auto asked = callback.s1Requests.all();
    ASSERT_EQ(asked.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(asked[static_cast<std::size_t>(i)].rfind(loopbackIp(i) + ":", 0), 0u);
    for (int i = 0; i < 5; ++i) {
        auto outcome = outcomes.waitUntil([i](const PeerOutcome& o) { return o.index == i; });
        ASSERT_TRUE(outcome) << i;
        EXPECT_TRUE(outcome->closed) << i;
    }
    EXPECT_EQ(callback.events.count(), 1u);
}

TEST_F(KoSessionE2E, AddressesJoinTheRaceOneASecond) {
    constexpr auto kSecond = 100ms;
    // When each silent peer saw its connection arrive.
    kotest::RecordLog<std::pair<int, Clock::time_point>> arrivals;
    std::vector<std::unique_ptr<kotest::LoopbackPeer>> peers;
    std::vector<Address> addresses;
    for (int i = 0; i < 5; ++i) {
        peers.push_back(std::make_unique<kotest::LoopbackPeer>(
            [i, &arrivals](PeerConn& conn) {
                arrivals.add({i, Clock::now()});
                conn.waitForClose(10s);
            },
            loopbackIp(i)));
        addresses.push_back({loopbackIp(i), {peers.back()->port()}});
    }
    const auto start = Clock::now();
    // The start and the first look share one step of the io thread, so no
    // timer can run in between.
    const auto [started, statusKeys] = io.run([&] {
        session->setSecondLength(kSecond);
        session->clearALLips();
        for (const auto& [ip, ports] : addresses) session->addip(ip, ports, IpItem::kIpList);
        session->init();
        session->setCallback(&callback);
        session->connecttoHost();
        return std::pair{session->startedCount(), session->connectStatus().size()};
    });
    EXPECT_EQ(started, 1);
    EXPECT_EQ(statusKeys, 1u);

    // Address i joins no sooner than i seconds after the start.
    ASSERT_TRUE(arrivals.waitFor(5));
    std::vector<int> joined;
    for (const auto& [index, at] : arrivals.all()) {
        SCOPED_TRACE(index);
        EXPECT_GE(at - start, kSecond * index);
        joined.push_back(index);
    }
    std::sort(joined.begin(), joined.end());
    EXPECT_EQ(joined, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(io.run([&] { return session->startedCount(); }), 5);
}

TEST_F(KoSessionE2E, OneAddressWithTwoPortsTheFasterReplyWins) {
    constexpr auto kSecond = 100ms;
    const std::string s2 = kotest::frameHeader(KoSession::kFrameVersion);
    kotest::RecordLog<PeerOutcome> outcomes;
    kotest::LoopbackPeer slow(answerAfter(0, kSecond * 5, {s2}, outcomes));
    kotest::LoopbackPeer fast(answerAfter(1, kSecond, {s2}, outcomes));
    race({{"127.0.0.1", {slow.port(), fast.port()}}}, kSecond);
    auto connect = firstConnect();
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->code, kConnectionConnected);
    EXPECT_EQ(connect->port, fast.port());
    auto loser = outcomes.waitUntil([](const PeerOutcome& o) { return o.index == 0; });
    ASSERT_TRUE(loser);
    EXPECT_TRUE(loser->closed);
    EXPECT_FALSE(loser->replied);
}

TEST_F(KoSessionE2E, FirstAddressRefusingStartsTheNextAtOnce) {
    kotest::RefusedPort refused;
    kotest::RecordLog<PeerOutcome> outcomes;
    kotest::LoopbackPeer second(
        answerAfter(1, 0ms, {kotest::frameHeader(KoSession::kFrameVersion)}, outcomes), "127.0.0.2");
    const auto start = Clock::now();
    race({{"127.0.0.1", {refused.port()}}, {"127.0.0.2", {second.port()}}}, 2s);
    auto connect = firstConnect(1500ms);
    ASSERT_TRUE(connect);
    EXPECT_LT(Clock::now() - start, 1500ms);
    EXPECT_EQ(connect->code, kConnectionConnected);
    EXPECT_EQ(connect->ip, "127.0.0.2");
}

TEST_F(KoSessionE2E, WinnerCarriesDataBothWaysAndItsEndIsReported) {
    kotest::RecordLog<std::string> peerGot;
    kotest::LoopbackPeer peer([&](PeerConn& conn) {
        conn.readAtLeast(3);
        conn.sendAll(kotest::frameHeader(KoSession::kFrameVersion));
        peerGot.add(conn.readUntil("hello"));
        conn.sendAll("world");
        conn.closeStream();
    });
    race({{"127.0.0.1", {peer.port()}}}, 100ms);
    auto connect = firstConnect();
    ASSERT_TRUE(connect);
    ASSERT_EQ(connect->code, kConnectionConnected);
    ASSERT_TRUE(callback.events.waitFor(2));  // the header
    EXPECT_TRUE(session->sendData(kotest::heapBytes("hello"), 5, 30, 201));
    EXPECT_TRUE(peerGot.waitFor(1).value_or("").ends_with("hello"));

    auto closed =
        callback.events.waitUntil([](const SessionEvent& e) { return e.kind == SessionEvent::kClosed; });
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, kConnectionReadFailed);
    EXPECT_EQ(closed->error, boost::asio::error::eof);
    EXPECT_EQ(callback.waitForBytes(45), kotest::frameHeader(KoSession::kFrameVersion) + "world");
}

TEST_F(KoSessionE2E, UnansweredS3ClosesTheWinnerWith301) {
    constexpr auto kSecond = 50ms;
    kotest::LoopbackPeer peer([&](PeerConn& conn) {
        conn.readAtLeast(3);
        conn.sendAll(kotest::frameHeader(KoSession::kFrameVersion));
        conn.holdUntilStopped();
    });
    race({{"127.0.0.1", {peer.port()}}}, kSecond);
    ASSERT_TRUE(callback.events.waitFor(2));
    EXPECT_FALSE(session->asyncReadData(0));
    EXPECT_TRUE(session->asyncReadData(30));  // re-armed below by the S3's own 10 s
    const auto start = Clock::now();
    EXPECT_TRUE(session->sendS3Data(kotest::heapBytes("S3"), 2, 10, 0));
    auto closed =
        callback.events.waitUntil([](const SessionEvent& e) { return e.kind == SessionEvent::kClosed; });
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->code, kConnectionReadTimeout);
    EXPECT_GE(Clock::now() - start, kSecond * 10 - 20ms);
}

TEST_F(KoSessionE2E, DeInitOrReleaseSilencesARace) {
    constexpr auto kSecond = 50ms;
    kotest::RecordLog<PeerOutcome> outcomes;
    kotest::SilentListener silent;
    kotest::LoopbackPeer peer(answerAfter(0, 60s, {}, outcomes), "127.0.0.2");
    race({{"127.0.0.1", {silent.port()}}, {"127.0.0.2", {peer.port()}}}, kSecond);
    ASSERT_TRUE(callback.s1Requests.waitFor(1));
    io.run([&] { session->deInit(); });
    auto outcome = outcomes.waitFor(1);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->closed);
    EXPECT_FALSE(callback.events.waitFor(1, kSecond * 12));

    // Released mid-race, the session's connections stand down too.
    callback.s1Requests.clear();
    race({{"127.0.0.1", {silent.port()}}, {"127.0.0.2", {peer.port()}}}, kSecond);
    ASSERT_TRUE(callback.s1Requests.waitFor(1));
    io.run([&] { session.reset(); });
    EXPECT_FALSE(callback.events.waitFor(1, kSecond * 12));
}

// ---- without a network ----

TEST(KoSessionTest, KeepsAtMostFiveAddresses) {
    boost::asio::io_context io;
    auto session = std::make_shared<KoSession>(io);
    for (int i = 0; i < 7; ++i) session->addip(loopbackIp(i), {1000 + i}, IpItem::kIpList);
    const auto ips = session->ips();
    ASSERT_EQ(ips.size(), 5u);
    EXPECT_EQ(ips[4].ip, "127.0.0.5");
    session->clearALLips();
    EXPECT_TRUE(session->ips().empty());
}

TEST(KoSessionTest, NothingHappensWithoutAddressesOrAWinner) {
    boost::asio::io_context io;
    kotest::RecordingSessionCallback callback;
    auto session = std::make_shared<KoSession>(io);
    session->init();
    session->setCallback(&callback);
    session->connecttoHost();
    io.run_for(100ms);
    EXPECT_EQ(callback.events.count(), 0u);
    EXPECT_EQ(session->startedCount(), 0);
    EXPECT_FALSE(session->sendData(kotest::heapBytes("x"), 1, 10, 0));
    EXPECT_FALSE(session->sendS3Data(kotest::heapBytes("x"), 1, 10, 0));
    EXPECT_FALSE(session->asyncReadData(10));
    session->deInit();
    session->deInit();
}

// The loopback interface of a new network namespace is down: every connect
// to 127.0.0.x fails with "network unreachable".
TEST(KoSessionUnreachableE2E, UnreachableNetworkEndsTheRaceWith101) {
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) _exit(200);
        boost::asio::io_context io;
        kotest::RecordingSessionCallback callback;
        auto session = std::make_shared<KoSession>(io);
        session->setSecondLength(50ms);
        for (int i = 0; i < 3; ++i) session->addip(loopbackIp(i), {9, 10}, IpItem::kFixed);
        session->init();
        session->setCallback(&callback);
        session->connecttoHost();
        io.run_for(600ms);
        const auto events = callback.events.all();
        _exit(events.size() == 1 && events[0].kind == SessionEvent::kClosed && !events[0].error
                  ? events[0].code
                  : 250);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 200) GTEST_SKIP() << "network namespaces are not available";
    EXPECT_EQ(WEXITSTATUS(status), kConnectionNetUnreachable);
}

}  // namespace
}  // namespace kocore
