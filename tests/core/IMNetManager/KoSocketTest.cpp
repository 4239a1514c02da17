// The socket link end to end against the loopback IM server: connect and
// handshake, fast login on reconnect, refused handshakes, the keep-alive
// interval, data both ways with log ids, sends while down, bad frames skipped or closing,
// the heartbeat and its time-out, and the public-account login.
#include "IMNetManager/KoSocket.h"

#include "ImServer.h"
#include "ImServerConnection.h"
#include "RsaHandshakeServer.h"
#include "platform/Deployment.h"
#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"

#include <gtest/gtest.h>
#include <boost/asio/error.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ko::imserver::ReceivedFrame;
using kocore::KoSocket;
using Events = kotest::RecordLog<std::string>;

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Polls `condition` until it holds or the record wait time-out passes; for
// conditions over several records, which RecordLog's waits cannot express.
bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + kotest::kRecordWaitTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Records every report as text: "will", "connected:<code>:<fast>",
// "closed:<code>", "data:<isPb>:<logId>:<packet>", "timeout", "note:<code>".
class RecordingDelegate final : public kocore::KoSocketDelegate {
public:
    Events events;
    // Runs inside socketReceiveNotifycation (re-entry tests).
    std::function<void(int)> onNotification;

    void socketStreamWillConnect(KoSocket*, int) override { events.add("will"); }
    void socketStreamDidConnect(KoSocket*, int code, int fast) override {
        events.add("connected:" + std::to_string(code) + ":" + std::to_string(fast));
    }
    void socketStreamDidDisconnect(KoSocket*, int code) override {
        events.add("closed:" + std::to_string(code));
    }
    void socketStreamRecvData(const char* data, std::size_t length, int isPb, long long logId) override {
        events.add("data:" + std::to_string(isPb) + ":" + std::to_string(logId) + ":" +
                   std::string(data, length));
    }
    void socketHeartbeatTimeOut() override { events.add("timeout"); }
    void socketReceiveNotifycation(int code) override {
        events.add("note:" + std::to_string(code));
        if (onNotification) onNotification(code);
    }
};

// The racer's reports driven by hand on an initialised link whose I/O thread
// has nothing else to do.
class KoSocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            kocore::KoCoreConfig::instance()->load(R"({"host": {"host_name_static": ["10.9.9.9"]}})"));
        link->commonInit();
        link->addDelegate(&delegate);
    }
    void TearDown() override { link->commonDeinit(); }

    RecordingDelegate delegate;
    std::shared_ptr<KoSocket> link = std::make_shared<KoSocket>();
};

TEST_F(KoSocketTest, ConnectedReportSetsHostAndPortWithThePortDefault) {
    link->onConnect("10.1.1.1", 0, 0);
    KoSocket::Snapshot s = link->snapshot();
    EXPECT_EQ(s.host, "10.1.1.1");
    EXPECT_EQ(s.port, 1863);
    EXPECT_EQ(kocore::DataCenter::instance()->cacheHostName(), "10.1.1.1");
    link->onConnect("10.1.1.2", 8080, 0);
    EXPECT_EQ(link->snapshot().port, 8080);
    EXPECT_EQ(delegate.events.count(), 0u);  // a connected racer is not yet a connected link
}

TEST_F(KoSocketTest, FailedRaceAndClosedConnectionReport100001) {
    struct Case {
        const char* name;
        std::function<void(KoSocket&)> report;
    };
    const Case cases[] = {
        {"every address failed", [](KoSocket& l) { l.onConnect("10.1.1.1", 443, 102); }},
        {"race timed out", [](KoSocket& l) { l.onConnect("connect time out", 0, 100); }},
        {"winner closed", [](KoSocket& l) { l.onSocketClosed(202, boost::asio::error::connection_reset); }},
    };
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.report(*link);
        EXPECT_EQ(delegate.events.waitFor(++n), "closed:100001");
        EXPECT_TRUE(link->isDisconnected());
    }
}

TEST_F(KoSocketTest, BytesOutsideTheHandshakeAndDataStatesWaitUnparsed) {
    std::vector<uint8_t> frame(40 + 16, 0);
    kocore::IMV1Header h;
    h.ctFlag = 7;
    h.setLengths(16);
    h.write(frame.data());
    link->onServerData(reinterpret_cast<char*>(frame.data()), static_cast<int>(frame.size()));
    EXPECT_EQ(link->snapshot().bufferedLength, frame.size());
    EXPECT_EQ(delegate.events.count(), 0u);
}

TEST_F(KoSocketTest, ServicesRefuseBeforeThePublicAccountLogin) {
    std::vector<uint8_t> out(64, 0xEE);
    std::size_t length = 5;
    const std::string text(20, 'a');
    EXPECT_EQ(link->aesEncrptDatawithType(bytesOf(text), out, &length, 1, false), -2);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(link->relocate_ip(nullptr), 1);  // no host yet: relocation is due
}

class KoSocketE2E : public ::testing::Test {
protected:
    KoSocketE2E() : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}

    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        loadConfig(R"({"host": {"host_port": [")" + std::to_string(server.port()) +
                   R"("], "host_name_static": ["127.0.0.1"]}})");
        kocore::DataCenter::extension().update(
            [](kocore::LoginAckExtension& ext) { return ext.setSessionId(""); });
        kocore::DataCenter::instance()->setCacheHostName("");  // the last test's server is gone
        link = std::make_shared<KoSocket>();
    }
    void TearDown() override {
        link->commonDeinit();
        link.reset();
        server.stop();
    }
    static void loadConfig(const std::string& text) {
        ASSERT_TRUE(kocore::KoCoreConfig::instance()->load(text));
    }

    void start(std::chrono::milliseconds second = std::chrono::milliseconds(1000)) {
        link->setSecondLength(second);
        link->commonInit();
        link->addDelegate(&delegate);
    }
    std::optional<std::string> first(const std::string& prefix) {
        return delegate.events.waitUntil([&](const std::string& e) { return startsWith(e, prefix); });
    }
    // Connects and waits for the outcome: "connected:…" or "closed:…".
    std::string connectAndWait() {
        const std::size_t before = delegate.events.count();
        EXPECT_TRUE(link->connect());
        for (std::size_t n = before + 1;; ++n) {
            const auto e = delegate.events.waitFor(n);
            if (!e) return "nothing";
            if (startsWith(*e, "connected:") || startsWith(*e, "closed:")) return *e;
        }
    }
    int send(const std::string& packet, int isPb = 0, long long logId = 0,
             kocore::_MessageDestinationType destination = kocore::MDT_IM_SERVER) {
        return link->writeCompressionData(bytesOf(packet), 0, 30, 201, destination, isPb, logId);
    }
    std::vector<ReceivedFrame> framesOf(ReceivedFrame::Kind kind) {
        std::vector<ReceivedFrame> out;
        for (const auto& f : server.frames.all())
            if (f.kind == kind) out.push_back(f);
        return out;
    }
    // Sends packetOf(t, i) from `threads` threads at once, i from 0 to
    // packets - 1, each with log id t * 1000 + i + 1; waits until the server
    // has every one, checks that each sender's packets arrived in its order,
    // and hands each received packet to check(t, i, packet).
    void sendFromThreadsAndCheck(int threads, int packets,
                                 const std::function<std::string(int, int)>& packetOf,
                                 const std::function<void(int, int, const std::string&)>& check) {
        std::vector<std::thread> senders;
        std::atomic<int> queued{0};
        for (int t = 0; t < threads; ++t) {
            senders.emplace_back([&, t] {
                for (int i = 0; i < packets; ++i)
                    if (send(packetOf(t, i), 0, t * 1000 + i + 1) != 0) ++queued;
            });
        }
        for (auto& sender : senders) sender.join();
        EXPECT_EQ(queued.load(), threads * packets);
        const auto all = static_cast<std::size_t>(threads * packets);
        ASSERT_TRUE(eventually([&] { return framesOf(ReceivedFrame::kData).size() == all; }));
        std::vector<int> lastOfThread(static_cast<std::size_t>(threads), -1);
        for (const auto& f : framesOf(ReceivedFrame::kData)) {
            const int t = static_cast<int>((f.header.logId() - 1) / 1000);
            const int i = static_cast<int>((f.header.logId() - 1) % 1000);
            ASSERT_TRUE(t >= 0 && t < threads) << f.header.logId();
            EXPECT_GT(i, lastOfThread[static_cast<std::size_t>(t)]);  // one sender's packets stay in order
            lastOfThread[static_cast<std::size_t>(t)] = i;
            check(t, i, f.packet);
        }
    }

    ko::imserver::ImServer server;
    RecordingDelegate delegate;
    std::shared_ptr<KoSocket> link;
};

TEST_F(KoSocketE2E, HandshakeConnectsThenPacketsRoundTripWithTheirLogIds) {
    server.setResponder("ping", [](ko::imserver::ImServerConnection& c, const ReceivedFrame& f) {
        kocore::IMV1Frame::DataOptions options;
        options.logId = f.header.logId() + 1;
        c.sendPacket("pong 1.0 A 1\r\n\r\n", options);
    });
    server.setResponder("pb", [](ko::imserver::ImServerConnection& c, const ReceivedFrame& f) {
        kocore::IMV1Frame::DataOptions options;
        options.isPb = true;
        options.logId = f.header.logId();
        c.sendPacket(std::string("pb-answer\0\x01\x02", 12), options);
    });
    start();
    EXPECT_EQ(connectAndWait(), "connected:200:0");
    EXPECT_EQ(delegate.events.waitFor(1), "will");
    EXPECT_TRUE(link->isConnected());
    const KoSocket::Snapshot s = link->snapshot();
    EXPECT_EQ(s.host, "127.0.0.1");
    EXPECT_EQ(s.port, server.port());
    EXPECT_EQ(s.intervals.keepAlive, 120);  // min(S4 120, sign 300, 270)
    EXPECT_EQ(s.intervals.echoTimeout, 10);

    EXPECT_NE(send("ping 1.0 R 1\r\n\r\n", 0, 0x123456789aLL), 0);
    EXPECT_EQ(first("data:"), "data:0:" + std::to_string(0x123456789bLL) + ":pong 1.0 A 1\r\n\r\n");
    const auto ping = server.frames.waitUntil([](const auto& f) { return f.commandWord() == "ping"; });
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->header.logId(), 0x123456789aLL);
    EXPECT_EQ(ping->header.nIsPb, 0u);
    EXPECT_EQ(ping->header.ctFlag, 0x0Fu);

    EXPECT_NE(send("pb envelope", 1, 77), 0);
    EXPECT_EQ(first("data:1:"), "data:1:77:" + std::string("pb-answer\0\x01\x02", 12));
    const auto pb = server.frames.waitUntil([](const auto& f) { return f.commandWord() == "pb"; });
    ASSERT_TRUE(pb);
    EXPECT_EQ(pb->header.nIsPb, 1u);

    const std::string big = "big 1.0 R 2\r\n\r\n" + std::string(20000, 'z');
    EXPECT_NE(send(big), 0);
    const auto bigFrame = server.frames.waitUntil([](const auto& f) { return f.commandWord() == "big"; });
    ASSERT_TRUE(bigFrame);
    EXPECT_EQ(bigFrame->packet, big);
    EXPECT_EQ(bigFrame->header.ctFlag, 0x1Fu);

    EXPECT_EQ(server.push("push 1.0 R 9\r\n\r\n"), 1);
    EXPECT_TRUE(
        delegate.events.waitUntil([](const std::string& e) { return e == "data:0:0:push 1.0 R 9\r\n\r\n"; }));
    EXPECT_NE(std::string(link->get_LastSuccessConnectInfo()).find("127.0.0.1"), std::string::npos);
    EXPECT_NE(std::string(link->get_connection_stat_info()).find("connected"), std::string::npos);
}

TEST_F(KoSocketE2E, ReconnectTakesTheFastLoginPath) {
    start();
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    const std::string firstId = kocore::DataCenter::extension().get().sessionIdText();
    ASSERT_EQ(firstId.size(), 36u);
    EXPECT_EQ(connectAndWait(), "connected:200:1");
    EXPECT_EQ(framesOf(ReceivedFrame::kS3).size(), 1u);  // the second link skipped S3
    const auto s1 = server.frames.waitUntil(
        [](const auto& f) { return f.kind == ReceivedFrame::kS1 && f.connection == 2; });
    ASSERT_TRUE(s1);
    EXPECT_EQ(s1->sessionId, firstId);

    server.setResponder(
        "ping", [](ko::imserver::ImServerConnection& c, const ReceivedFrame&) { c.sendPacket("pong"); });
    EXPECT_NE(send("ping"), 0);
    EXPECT_EQ(first("data:"), "data:0:0:pong");
}

TEST_F(KoSocketE2E, RefusedHandshakesCloseWith100001) {
    struct Case {
        const char* name;
        ko::imserver::HandshakeScript script;
    };
    ko::imserver::HandshakeScript badFirstByte;
    badFirstByte.s2.firstByte = 3;
    ko::imserver::HandshakeScript badSigner;
    badSigner.s2.keyIndex = 2;
    badSigner.s2.signIndex = 5;
    ko::imserver::HandshakeScript dropAtS4;
    dropAtS4.s4.action = ko::imserver::StepAction::kClose;
    start();
    for (const Case& c : {Case{"bad first byte", badFirstByte}, Case{"bad signer", badSigner},
                          Case{"dropped before S4", dropAtS4}}) {
        SCOPED_TRACE(c.name);
        server.setScript(c.script);
        EXPECT_EQ(connectAndWait(), "closed:100001");
        EXPECT_TRUE(eventually([&] { return link->isDisconnected(); }));
    }
}

TEST_F(KoSocketE2E, KeepAliveIsTheSmallestPositiveBound) {
    struct Case {
        uint32_t s4;
        bool withHeartbeat;
        int sign;
        int expected;
    };
    const Case cases[] = {
        {600, true, 300, 270}, {120, true, 300, 120},
        {600, true, 200, 200}, {90, true, 0, 90},  // no sign interval: it bounds nothing
        {0, true, 0, 270},                         // no positive bound at all
        {600, false, 0, 270},                      // no heartbeat element
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.s4) + "/" + std::to_string(c.sign));
        ko::imserver::HandshakeScript script;
        script.s2.acceptFastLogin = false;
        script.s4.keepAlive = c.s4;
        script.s4.withHeartbeat = c.withHeartbeat;
        script.s4.signInterval = c.sign;
        server.setScript(script);
        ASSERT_EQ(connectAndWait(), "connected:200:0");
        EXPECT_EQ(link->snapshot().intervals.keepAlive, c.expected);
        EXPECT_EQ(kocore::DataCenter::extension().get().keep_alive, c.expected);
    }
}

TEST_F(KoSocketE2E, SendWhileDownReports1000010OutsideTheStateLock) {
    ko::imserver::HandshakeScript script;
    script.s2.action = ko::imserver::StepAction::kSilence;  // the link stays in "S1 sent"
    server.setScript(script);
    start();
    // Before any connect there is no racer: dropped without a report.
    EXPECT_EQ(send("early"), 0);
    ASSERT_TRUE(link->connect());
    ASSERT_TRUE(server.frames.waitUntil([](const auto& f) { return f.kind == ReceivedFrame::kS1; }));
    ASSERT_EQ(link->state(), KoSocket::kS1Sent);
    // The delegate sends again from inside the report: must not dead-lock.
    std::atomic<int> reentered{0};
    delegate.onNotification = [&](int) {
        if (reentered++ == 0) {
            EXPECT_EQ(send("again"), 0);
        }
    };
    EXPECT_EQ(send("too soon"), 0);
    const auto notes = delegate.events.all();
    EXPECT_EQ(std::count(notes.begin(), notes.end(), "note:1000010"), 2);
    EXPECT_TRUE(framesOf(ReceivedFrame::kData).empty());
}

// A raw frame of `payloadSize` bytes with the given header words.
std::vector<uint8_t> rawServerFrame(uint32_t tag, uint32_t ctFlag, uint32_t destLength,
                                    std::size_t payloadSize) {
    kocore::IMV1Header h;
    h.nTag = tag;
    h.ctFlag = ctFlag;
    h.setLengths(destLength);
    std::vector<uint8_t> bytes(kocore::IMV1Header::kSize + payloadSize, 'x');
    h.write(bytes.data());
    return bytes;
}

TEST_F(KoSocketE2E, BoundedBadFramesAreSkippedAndTheLinkStaysUp) {
    server.setResponder("poison", [](ko::imserver::ImServerConnection& c, const ReceivedFrame& f) {
        std::vector<uint8_t> bytes = rawServerFrame(0x58585858, 7, 16, 16);
        const auto stage5 = rawServerFrame(kocore::IMV1Header::kTag, 0x25, 24, 24);
        bytes.insert(bytes.end(), stage5.begin(), stage5.end());
        c.sendRaw(bytes);
        kocore::IMV1Frame::DataOptions options;
        options.logId = f.header.logId();
        c.sendPacket("after 1.0 A 1\r\n\r\n", options);
    });
    start();
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    EXPECT_NE(send("poison", 0, 31), 0);
    EXPECT_EQ(first("data:"), "data:0:31:after 1.0 A 1\r\n\r\n");
    EXPECT_TRUE(link->isConnected());
    const auto events = delegate.events.all();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return startsWith(e, "closed:"); }),
              0);
}

TEST_F(KoSocketE2E, AnUnbufferableFrameLengthClosesTheLink) {
    server.setResponder("poison", [](ko::imserver::ImServerConnection& c, const ReceivedFrame&) {
        c.sendRaw(rawServerFrame(kocore::IMV1Header::kTag, 7, kocore::IMV1Header::kMaxDestDataLen + 1, 0));
    });
    start();
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    EXPECT_NE(send("poison"), 0);
    EXPECT_EQ(first("closed:"), "closed:100001");
    EXPECT_TRUE(eventually([&] { return link->isDisconnected(); }));
}

TEST_F(KoSocketE2E, LifecycleEdges) {
    EXPECT_FALSE(link->connect());  // never initialised
    start();
    loadConfig(R"({"host": {}})");  // no address at all
    EXPECT_EQ(connectAndWait(), "closed:100001");
    EXPECT_EQ(delegate.events.waitFor(1), "will");
    EXPECT_TRUE(eventually([&] { return link->isDisconnected(); }));
    uint8_t seed[16];
    link->getKeySeed(seed);
    EXPECT_EQ(std::count(seed, seed + 16, 0), 16);
    // A second init restarts the I/O thread and the link works again.
    link->commonInit();
    link->addDelegate(&delegate);
    loadConfig(R"({"host": {"host_port": [")" + std::to_string(server.port()) +
               R"("], "host_name_static": ["127.0.0.1"]}})");
    EXPECT_EQ(connectAndWait(), "connected:200:0");
    link->dumpSelf();  // reads the I/O thread's fields through a posted step
    link->commonDeinit();
    EXPECT_FALSE(link->connect());
}

// ---- heartbeat: one heartbeat second lasts 40 ms here; the race keeps real seconds ----

constexpr std::chrono::milliseconds kShortSecond{40};

TEST_F(KoSocketE2E, HeartbeatCarriesTheSessionIdAndRepeatsAfterEachEcho) {
    ko::imserver::HandshakeScript script;
    script.s4.keepAlive = 3;
    server.setScript(script);
    start(kShortSecond);
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    const std::string id = kocore::DataCenter::extension().get().sessionIdText();
    // The second heartbeat goes out only after the first was echoed.
    ASSERT_TRUE(eventually([&] { return framesOf(ReceivedFrame::kHeartbeat).size() >= 2; }));
    const auto beats = framesOf(ReceivedFrame::kHeartbeat);
    for (const auto& beat : beats) {
        EXPECT_EQ(beat.header.ctFlag, 0x25u);
        EXPECT_EQ(beat.header.nVer, 0x20000u);  // fast login is on by default
        EXPECT_EQ(beat.header.nDestDataLen, 37u);
        ASSERT_EQ(beat.frame.size(), 77u);
        EXPECT_EQ(std::string(beat.frame.begin() + 40, beat.frame.begin() + 76), id);
        EXPECT_EQ(beat.frame[76], 0);
        EXPECT_NE(beat.header.logId(), 0);
    }
    EXPECT_NE(beats[0].header.logId(), beats[1].header.logId());
    const auto events = delegate.events.all();
    EXPECT_EQ(std::count(events.begin(), events.end(), "timeout"), 0);
}

TEST_F(KoSocketE2E, SilentServerIsReportedOnceAsAHeartbeatTimeOut) {
    ko::imserver::HandshakeScript script;
    script.s4.keepAlive = 2;
    script.echoHeartbeats = false;
    server.setScript(script);
    start(kShortSecond);
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    ASSERT_EQ(first("timeout"), "timeout");
    EXPECT_TRUE(link->isConnected());  // the owner decides what follows
    EXPECT_EQ(framesOf(ReceivedFrame::kHeartbeat).size(), 1u);

    // A quick test with its own time-out sends another heartbeat and reports again.
    link->notifiedSendKeepAlive(3);
    EXPECT_TRUE(eventually([&] {
        const auto all = delegate.events.all();
        return std::count(all.begin(), all.end(), "timeout") == 2;
    }));
    EXPECT_EQ(framesOf(ReceivedFrame::kHeartbeat).size(), 2u);
}

TEST_F(KoSocketE2E, EchoAndQuickTestKeepTheLinkQuiet) {
    ko::imserver::HandshakeScript script;
    script.s4.keepAlive = 270;  // no timed heartbeat during the test
    server.setScript(script);
    start(kShortSecond);
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    link->notifiedSendKeepAlive(15);
    link->notifiedSendKeepAlive(16);  // sent, but waits for no answer
    ASSERT_TRUE(eventually([&] { return framesOf(ReceivedFrame::kHeartbeat).size() == 2; }));
    // Past the quick test's time-out: the echoes arrived, nothing is reported.
    EXPECT_FALSE(
        delegate.events.waitUntil([](const std::string& e) { return e == "timeout"; }, kShortSecond * 20));
}

TEST_F(KoSocketE2E, ProbeOutsideTheQuickTestRangeWaitsForNoAnswer) {
    ko::imserver::HandshakeScript script;
    script.s4.keepAlive = 270;  // no timed heartbeat during the test
    script.echoHeartbeats = false;
    server.setScript(script);
    start(kShortSecond);
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    ASSERT_EQ(link->snapshot().intervals.echoTimeout, 10);  // the S4 carried a heartbeat element
    link->notifiedSendKeepAlive(16);
    ASSERT_TRUE(eventually([&] { return framesOf(ReceivedFrame::kHeartbeat).size() == 1; }));
    // The server stays silent far past the echo time-out, and nothing is
    // reported: no echo timer was started for this heartbeat.
    EXPECT_FALSE(
        delegate.events.waitUntil([](const std::string& e) { return e == "timeout"; }, kShortSecond * 25));
    // The same silence after a probe that does wait is reported.
    link->notifiedSendKeepAlive(2);
    EXPECT_EQ(first("timeout"), "timeout");
    EXPECT_EQ(framesOf(ReceivedFrame::kHeartbeat).size(), 2u);
}

TEST_F(KoSocketE2E, BytesDuringTheEchoWaitPostponeTheTimeOut) {
    ko::imserver::HandshakeScript script;
    script.s4.keepAlive = 270;
    script.echoHeartbeats = false;
    server.setScript(script);
    start(kShortSecond);
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    link->notifiedSendKeepAlive(15);
    ASSERT_TRUE(eventually([&] { return framesOf(ReceivedFrame::kHeartbeat).size() == 1; }));
    std::this_thread::sleep_for(kShortSecond * 8);
    const auto pushed = std::chrono::steady_clock::now();
    ASSERT_EQ(server.push("news"), 1);
    ASSERT_EQ(first("timeout"), "timeout");
    // Without the push the time-out would have come about 7 seconds after it;
    // now it waits at least 14 whole seconds of silence after the data.
    EXPECT_GE(std::chrono::steady_clock::now() - pushed, kShortSecond * 14);
    EXPECT_TRUE(delegate.events.waitUntil([](const std::string& e) { return e == "data:0:0:news"; }));
}

TEST_F(KoSocketE2E, ConcurrentSendersEachDeliverEveryPacket) {
    start();
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    // Some above the compression threshold, each with its own log id.
    const auto packetOf = [](int t, int i) {
        return "msg " + std::to_string(t) + "-" + std::to_string(i) + " " +
               std::string(static_cast<std::size_t>(i % 3 == 0 ? 3000 : 10), 'p');
    };
    sendFromThreadsAndCheck(
        4, 50, packetOf, [&](int t, int i, const std::string& packet) { EXPECT_EQ(packet, packetOf(t, i)); });
}

// Large and small frames from several senders at once, so that senders
// meet one another's frames queued or being written: every frame must open on
// the server as sent, each sender's in order.
TEST_F(KoSocketE2E, LargeAndSmallFramesFromSeveralSendersArriveWholeAndInEachSendersOrder) {
    start();
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    constexpr int kThreads = 4, kPackets = 60;
    std::vector<std::string> bodies(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        // Incompressible, so the frames stay about this large on the wire.
        uint32_t x = 0x9E3779B9u * static_cast<uint32_t>(t + 1);
        for (int i = 0; i < 40000; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            bodies[static_cast<std::size_t>(t)].push_back(static_cast<char>(x));
        }
    }
    const auto packetOf = [&](int t, int i) {
        const std::string head = "big " + std::to_string(t) + "-" + std::to_string(i) + " ";
        return i % 2 == 0 ? head + bodies[static_cast<std::size_t>(t)] : head;
    };
    sendFromThreadsAndCheck(kThreads, kPackets, packetOf, [&](int t, int i, const std::string& packet) {
        ASSERT_EQ(packet, packetOf(t, i));
    });
}

TEST_F(KoSocketE2E, HeartbeatFrameFollowsTheTargetAndTheStoredSession) {
    struct Case {
        const char* name;
        int targetserver;
        bool withSession;
        uint32_t ctFlag;
        std::size_t size;
    };
    const Case cases[] = {
        {"IM server, session stored", 0, true, 0x25, 77},
        {"IM server, no session", 0, false, 0x25, 40},
        {"second platform", 1, true, 0x4E5, 77},
    };
    ko::imserver::HandshakeScript script;
    script.s4.keepAlive = 270;  // only the probes below send heartbeats
    server.setScript(script);
    start(kShortSecond);
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    const std::string id = kocore::DataCenter::extension().get().sessionIdText();
    std::size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kocore::DataCenter::loginReq().update(
            [&](kocore::LoginREQ& req) { return req.targetserver = c.targetserver; });
        kocore::DataCenter::extension().update(
            [&](kocore::LoginAckExtension& ext) { return ext.setSessionId(c.withSession ? id : ""); });
        link->notifiedSendKeepAlive(16);  // a heartbeat that waits for no answer
        ++sent;
        ASSERT_TRUE(eventually([&] { return framesOf(ReceivedFrame::kHeartbeat).size() == sent; }));
        const ReceivedFrame beat = framesOf(ReceivedFrame::kHeartbeat).back();
        EXPECT_EQ(beat.header.ctFlag, c.ctFlag);
        EXPECT_EQ(beat.frame.size(), c.size);
        EXPECT_EQ(beat.header.nSrcDataLen, c.size - 40);
    }
}

// ---- public-account login ----

TEST_F(KoSocketE2E, PublicAccountLoginThenItsDataAndServices) {
    server.setResponder("pa", [](ko::imserver::ImServerConnection& c, const ReceivedFrame&) {
        kocore::IMV1Frame::DataOptions options;
        options.destination = kocore::MDT_PUBLIC_ACCOUNT;
        c.sendPacket("pa-answer", options);
    });
    start();
    ASSERT_EQ(connectAndWait(), "connected:200:0");

    // Before the login: public-account data is dropped without a report and
    // the services refuse.
    EXPECT_EQ(send("pa 1.0 R 0\r\n\r\n", 0, 0, kocore::MDT_PUBLIC_ACCOUNT), 0);
    std::vector<uint8_t> out(kocore::KoSocket::kServiceBufferSize, 0xEE);
    std::size_t outLength = 99;
    EXPECT_EQ(link->aesDecrptDatawithType(bytesOf(std::string(16, 'x')), out, &outLength, 1, false), -2);
    EXPECT_EQ(outLength, 0u);
    EXPECT_EQ(out[0], 0xEE);

    const std::string token = "token-xyz";
    link->login_to_public_account(token.data(), token.size(), 0);
    EXPECT_EQ(first("note:"), "note:1000006");
    EXPECT_EQ(link->publicAccountState(), KoSocket::kPublicAccountLoggedIn);
    const auto login =
        server.frames.waitUntil([](const auto& f) { return f.kind == ReceivedFrame::kPublicAccountLogin; });
    ASSERT_TRUE(login);
    EXPECT_EQ(login->packet, token);

    EXPECT_NE(send("pa 1.0 R 1\r\n\r\n", 0, 0, kocore::MDT_PUBLIC_ACCOUNT), 0);
    EXPECT_EQ(first("data:"), "data:0:0:pa-answer");

    // The services round-trip application data with the public-account key.
    const std::string text(3000, 'q');
    std::vector<uint8_t> sealed(kocore::KoSocket::kServiceBufferSize);
    std::size_t sealedLength = 0;
    ASSERT_EQ(link->aesEncrptDatawithType(bytesOf(text), sealed, &sealedLength, 1, true), 0);
    ASSERT_GT(sealedLength, 0u);
    ASSERT_EQ(link->aesDecrptDatawithType(std::span<const uint8_t>(sealed.data(), sealedLength), out,
                                          &outLength, 1, true),
              0);
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(outLength)), text);

    // A disconnect ends the public-account state.
    link->disconnect();
    EXPECT_TRUE(eventually([&] {
        return link->isDisconnected() && link->publicAccountState() == KoSocket::kPublicAccountNone;
    }));
    EXPECT_EQ(send("pa 1.0 R 2\r\n\r\n", 0, 0, kocore::MDT_PUBLIC_ACCOUNT), 0);
}

TEST_F(KoSocketE2E, RefusedPublicAccountLoginReports1000007) {
    ko::imserver::HandshakeScript script;
    script.acceptPublicAccountLogin = false;
    server.setScript(script);
    start();
    ASSERT_EQ(connectAndWait(), "connected:200:0");
    const std::string token = "token-xyz";
    link->login_to_public_account(token.data(), token.size(), 0);
    EXPECT_EQ(first("note:"), "note:1000007");
    EXPECT_EQ(link->publicAccountState(), KoSocket::kPublicAccountNone);
}

}  // namespace
