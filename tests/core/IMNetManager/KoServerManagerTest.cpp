// The server manager: batches split on the way out and on the way in (never
// reading past the bytes present), protocol-buffer conversion both ways with
// its text fall-backs, printed packets masked, and the observer list.
#include "IMNetManager/KoServerManager.h"

#include "IMProtocol/convert/PacketConvert.h"
#include "IMProtocol/receive/Pb2XmppHandler.h"
#include "IMProtocol/send/Xmpp2PbHandler.h"
#include "IMProtocol/xmpp/LoginCommand.h"
#include "ImServer.h"
#include "RsaHandshakeServer.h"
#include "core/CoreLogCapture.h"
#include "core/Pb2XmppTestHandlers.h"
#include "core/Xmpp2PbTestHandlers.h"
#include "platform/Deployment.h"
#include "records/DataCenter.h"
#include "support/GuardedBuffer.h"
#include "support/RecordingCallbacks.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreMemory.h"
#include "wire/BatchSplit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using ko::imserver::ReceivedFrame;
using kocore::KoServerManager;

std::string le32(uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF),
                       static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 24 & 0xFF)};
}

// A counted batch: count, then length-prefixed entries.
std::string countedBatch(const std::vector<std::string>& entries, uint32_t count) {
    std::string out = le32(count);
    for (const auto& e : entries) out += le32(static_cast<uint32_t>(e.size())) + e;
    return out;
}

std::span<const uint8_t> bytes(const kotest::GuardedBuffer& b) {
    return {b.data(), b.size()};
}

TEST(BatchSplitTest, EntriesAreBoundedByTheBytesPresent) {
    struct Case {
        const char* name;
        std::string buffer;
        std::vector<std::string> delivered;
        bool complete;
    };
    const std::string abc = countedBatch({"a", "bb", "ccc"}, 3);
    const Case cases[] = {
        {"empty buffer", "", {}, false},
        {"short count", std::string("\x01\x00", 2), {}, false},
        {"count 0", le32(0), {}, true},
        {"three entries", abc, {"a", "bb", "ccc"}, true},
        {"count above the entries", countedBatch({"a", "bb"}, 5), {"a", "bb"}, false},
        {"count below the entries", countedBatch({"a", "bb"}, 1), {"a"}, false},
        {"last length past the end", abc.substr(0, abc.size() - 1), {"a", "bb"}, false},
        {"length word cut", le32(2) + le32(1) + "a" + std::string("\x05\x00", 2), {"a"}, false},
        {"huge length", le32(2) + le32(1) + "a" + le32(0xFFFFFFFFu) + "xyz", {"a"}, false},
        {"huge count", le32(0xFFFFFFFFu) + le32(1) + "a", {"a"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kotest::GuardedBuffer buffer(c.buffer);
        std::vector<std::string> seen;
        const auto result = kocore::batch::forEachEntry(bytes(buffer), [&](std::span<const uint8_t> e) {
            seen.emplace_back(reinterpret_cast<const char*>(e.data()), e.size());
        });
        EXPECT_EQ(seen, c.delivered);
        EXPECT_EQ(result.complete, c.complete);
        EXPECT_EQ(kocore::batch::isWellFormed(bytes(buffer)), c.complete);
    }
}

// Records what the observers get.
class RecordingObserver final : public kocore::KoServerManagerDelegate {
public:
    kotest::RecordLog<std::string> events;
    void imEngineWillConnect(KoServerManager*, unsigned int) override { events.add("will"); }
    void imEngineDidConnectWithError(KoServerManager*, unsigned int result, int fast) override {
        events.add("connected:" + std::to_string(result) + ":" + std::to_string(fast));
    }
    void imEngineDidDisconnect(KoServerManager*, unsigned int reason) override {
        events.add("closed:" + std::to_string(reason));
    }
    void handleNotifyPacket(unsigned char* data, unsigned long len, long long logid) override {
        EXPECT_EQ(data[len], 0);
        events.add("packet:" + std::to_string(logid) + ":" + std::string(reinterpret_cast<char*>(data), len));
    }
    void socketHeartbeatTimeOut() override { events.add("timeout"); }
    void socketReceiveNotifycation(int code, int arg, unsigned char* data, int len) override {
        events.add("note:" + std::to_string(code) + ":" + std::to_string(arg) + ":" +
                   (data ? std::string(reinterpret_cast<char*>(data), static_cast<std::size_t>(len)) : ""));
    }
};

// A text packet that the test conversion handler turns into an envelope and back.
std::string cancelPacket(int seq) {
    const std::string body = "<cancel type=\"1\" chat_id=\"" + std::to_string(seq) + "\" />\n";
    return "msg 1.0 R " + std::to_string(seq) + "\r\ncontent-length:" + std::to_string(body.size()) +
           "\r\ncontent-type:text\r\nmethod:test_cancel\r\n\r\n" + body;
}

std::string envelopeOf(const std::string& packet) {
    std::string sent = packet + '\0';
    unsigned char* wire = nullptr;
    int wireLength = 0;
    if (!kocore::ConvertXMPP2PB(reinterpret_cast<const unsigned char*>(sent.data()),
                                static_cast<int>(packet.size()), &wire, wireLength))
        return {};
    std::string out(reinterpret_cast<char*>(wire), static_cast<std::size_t>(wireLength));
    kocore::RecordFreeFunction(wire);
    return out;
}

// What the receive path makes of the packet's envelope.
std::string roundTrip(const std::string& packet) {
    const std::string envelope = envelopeOf(packet);
    std::string text;
    kocore::ConvertPB2XMPP(reinterpret_cast<const unsigned char*>(envelope.data()),
                           static_cast<int>(envelope.size()), text);
    return text;
}

// Both directions of the test conversion handlers, for as long as it lives.
struct CancelConversion {
    kocore::Xmpp2PbHandlerRegistration out{"msg_test_cancel_r", kotest::xmpp2pb_test_cancel_R};
    kocore::Pb2XmppHandlerRegistration in{ZTIMProtocol::MSG, FamilyMsg::MSG_CANCEL_REQ,
                                          kotest::pb2xmpp_test_cancel_R};
    bool ok() const { return out.ok() && in.ok(); }
};

std::string batchNotify(const std::string& body, std::size_t declared) {
    return "user 1.0 N 5\r\nmethod:batch_notify\r\ncontent-length:" + std::to_string(declared) + "\r\n\r\n" +
           body;
}

// The receive path driven directly, as the link's I/O thread would.
class KoServerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(registration.ok());
        manager.Setup();
        manager.addDelegate(&observer);
    }
    void TearDown() override { manager.Destory(); }
    void receive(const std::string& payload, int isPb, long long logid) {
        kotest::GuardedBuffer buffer(payload);
        manager.socketStreamRecvData(buffer.chars(), buffer.size(), isPb, logid);
    }
    std::vector<std::string> packets() {
        std::vector<std::string> out;
        for (const auto& e : observer.events.all())
            if (e.rfind("packet:", 0) == 0) out.push_back(e);
        return out;
    }

    CancelConversion registration;
    KoServerManager manager;
    RecordingObserver observer;
};

TEST_F(KoServerManagerTest, BatchNotifyReachesTheObserversAsItsEntries) {
    std::string body;
    for (int i = 1; i <= 3; ++i) {
        const std::string envelope = envelopeOf(cancelPacket(i));
        ASSERT_FALSE(envelope.empty());
        body += le32(static_cast<uint32_t>(envelope.size())) + envelope;
    }
    ASSERT_NE(roundTrip(cancelPacket(1)).find("method:"), std::string::npos);
    receive(batchNotify(body, body.size()), 0, 777);
    const auto seen = packets();
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(seen[i - 1], "packet:777:" + roundTrip(cancelPacket(i)));
}

// Declared lengths that run past the bytes present end the split at the
// first entry that does not fit; nothing outside the packet is read (the
// packet sits right before an inaccessible page).
TEST_F(KoServerManagerTest, BrokenBatchesStopAtTheFirstEntryThatDoesNotFit) {
    const std::string one = envelopeOf(cancelPacket(1));
    const std::string entry = le32(static_cast<uint32_t>(one.size())) + one;
    struct Case {
        const char* name;
        std::string body;
        std::size_t declared;
        std::size_t delivered;
        const char* error;
    };
    const Case cases[] = {
        {"declared above the body", entry + entry, entry.size() * 2 + 50, 2,
         "--> data error: batch_notify 403"},
        {"entry longer than the rest", entry + le32(1000) + "abc", entry.size() + 7, 1,
         "batch_notify entry of 1000 bytes overruns remainlen=3, discard data!!!!"},
        {"length word cut", entry + "ab", entry.size() + 2, 1,
         "batch_notify illegal remainlen=2, contentlen="},
        {"negative length", entry + le32(0x80000000u) + "abcd", entry.size() + 8, 1, nullptr},
        {"entry that does not convert", entry + le32(3) + "\xFF\xFF\xFF", entry.size() + 7, 1,
         "(kocore)convert network data to xml error 435"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        observer.events.clear();
        kotest::CoreLogCapture log;
        receive(batchNotify(c.body, c.declared), 0, 9);
        EXPECT_EQ(packets().size(), c.delivered);
        if (c.error) {
            bool found = false;
            for (const auto& line : log.lines()) found = found || line.rfind(c.error, 0) == 0;
            EXPECT_TRUE(found) << c.error;
        }
    }
}

TEST_F(KoServerManagerTest, EnvelopesConvertBackAndBrokenOnesReachNoObserver) {
    receive(envelopeOf(cancelPacket(4)), 1, 31);
    receive(std::string("\xFF\x01\x02", 3), 1, 32);
    receive("plain 1.0 N 1\r\n\r\n", 0, 33);
    EXPECT_EQ(packets(), (std::vector<std::string>{"packet:31:" + roundTrip(cancelPacket(4)),
                                                   "packet:33:plain 1.0 N 1\r\n\r\n"}));
}

TEST_F(KoServerManagerTest, AfterDestoryPayloadsAreIgnored) {
    manager.Destory();
    receive("plain 1.0 N 1\r\n\r\n", 0, 1);
    EXPECT_TRUE(packets().empty());
    EXPECT_FALSE(manager.Destory());  // no link left
}

TEST_F(KoServerManagerTest, RemovingAnObserverRemovesEveryEntry) {
    RecordingObserver twice;
    manager.addDelegate(&twice);
    manager.addDelegate(&twice);
    manager.addDelegate(nullptr);
    manager.socketHeartbeatTimeOut();
    EXPECT_EQ(twice.events.count(), 2u);
    manager.removeDelegate(&twice);
    manager.socketHeartbeatTimeOut();
    EXPECT_EQ(twice.events.count(), 2u);
    EXPECT_EQ(observer.events.count(), 2u);
}

TEST(KoServerManagerWithoutLinkTest, RequestsAnswerTheirDefaults) {
    KoServerManager manager;
    EXPECT_FALSE(manager.connect());
    EXPECT_FALSE(manager.disconnect());
    EXPECT_EQ(manager.clearIpCache(), 0);
    EXPECT_EQ(manager.relocate_ip("{}"), 0);
    EXPECT_STREQ(manager.get_connection_stat(), "");
    std::vector<uint8_t> out(32);
    std::size_t length = 0;
    const std::string in = "data";
    EXPECT_EQ(manager.aesEncrptDatawithType({reinterpret_cast<const uint8_t*>(in.data()), in.size()}, out,
                                            &length, 1, 0),
              -1);
    kotest::CoreLogCapture log;
    manager.notifiedSendKeepAlive(0);
    EXPECT_EQ(log.lines(), std::vector<std::string>{" Socket NULL ignore sendKeepAlive"});
}

// The send path against the loopback server.
class KoServerManagerE2E : public ::testing::Test {
protected:
    KoServerManagerE2E() : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}
    void SetUp() override {
        ASSERT_TRUE(registration.ok());
        ASSERT_NE(server.start(), 0);
        load("");
        kocore::DataCenter::instance()->setCacheHostName("");
        manager.Setup();
        manager.addDelegate(&observer);
        ASSERT_TRUE(manager.connect());
        ASSERT_TRUE(
            observer.events.waitUntil([](const std::string& e) { return e.rfind("connected:200", 0) == 0; }));
    }
    void TearDown() override {
        manager.Destory();
        server.stop();
    }
    void load(const std::string& debug) {
        ASSERT_TRUE(kocore::KoCoreConfig::instance()->load(
            R"({"host": {"host_port": [")" + std::to_string(server.port()) +
            R"("], "host_name_static": ["127.0.0.1"]}, "debug": {)" + debug + "}}"));
    }
    void send(const std::string& data, kocore::_MessageDestinationType dest, long long logid) {
        manager.sendData(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()),
                         dest, logid);
    }
    // The data frames received, once there are at least n (or the wait is over).
    std::vector<ReceivedFrame> dataFrames(std::size_t n) {
        const auto end = std::chrono::steady_clock::now() + kotest::kRecordWaitTimeout;
        for (;;) {
            std::vector<ReceivedFrame> out;
            for (const auto& f : server.frames.all())
                if (f.kind == ReceivedFrame::kData) out.push_back(f);
            if (out.size() >= n || std::chrono::steady_clock::now() > end) return out;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    CancelConversion registration;
    ko::imserver::ImServer server;
    KoServerManager manager;
    RecordingObserver observer;
};

TEST_F(KoServerManagerE2E, BatchEntriesGoAsFramesOfTheirOwnWithTheBatchLogId) {
    send(countedBatch({}, 0), kocore::MDT_BATCH, 5);
    send(countedBatch({"one 1.0 R 1\r\n\r\n", "two 1.0 R 2\r\n\r\n", "three 1.0 R 3\r\n\r\n"}, 3),
         kocore::MDT_BATCH, 0x4242);
    send("after 1.0 R 4\r\n\r\n", kocore::MDT_IM_SERVER, 6);
    const auto frames = dataFrames(4);
    ASSERT_EQ(frames.size(), 4u);
    const char* words[] = {"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].commandWord(), words[i]);
        EXPECT_EQ(frames[i].header.logId(), 0x4242);
    }
    EXPECT_EQ(frames[3].commandWord(), "after");  // the empty batch sent nothing
}

TEST_F(KoServerManagerE2E, WithConversionOnPublicAccountAndUnconvertiblePacketsGoAsText) {
    load(R"("enablepb": 1)");
    const std::string token = "pa-token";
    manager.login_to_public_account(token.data(), static_cast<int>(token.size()), 0);
    ASSERT_TRUE(
        observer.events.waitUntil([](const std::string& e) { return e.rfind("note:1000006", 0) == 0; }));
    send(cancelPacket(1), kocore::MDT_IM_SERVER, 11);
    send(cancelPacket(2), kocore::MDT_PUBLIC_ACCOUNT, 12);
    send("nohandler 1.0 R 3\r\nmethod:none\r\n\r\n", kocore::MDT_IM_SERVER, 13);
    const auto frames = dataFrames(3);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].header.nIsPb, 1u);
    EXPECT_EQ(frames[0].header.logId(), 0);  // an envelope frame carries log id 0
    EXPECT_EQ(frames[1].header.nIsPb, 0u);
    EXPECT_EQ(frames[1].packet, cancelPacket(2));
    EXPECT_EQ(frames[1].header.logId(), 12);
    EXPECT_EQ(frames[2].header.nIsPb, 0u);
    EXPECT_EQ(frames[2].commandWord(), "nohandler");
    EXPECT_EQ(frames[2].header.logId(), 13);
}

TEST_F(KoServerManagerE2E, PrintedPacketsAreMasked) {
    load(R"("printsendxml": 1)");
    kocore::LoginREQ req;
    req.account = "alice";
    req.password = "pw-secret";
    req.ztuss = "ZT-secret";
    kocore::DataCenter::loginReq().set(req);
    kocore::LoginCommand command;
    const std::string text = command.createCommand();
    const std::string hash = kocore::LoginCommand::encryptPassword("pw-secret");
    ASSERT_NE(text.find(hash), std::string::npos);
    kotest::CoreLogCapture log;
    send(text, kocore::MDT_IM_SERVER, 1);
    send(countedBatch({text}, 1), kocore::MDT_BATCH, 2);
    bool printed = false;
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(hash), std::string::npos) << line;
        EXPECT_EQ(line.find("ZT-secret"), std::string::npos) << line;
        printed = printed || line.find("alice") != std::string::npos;
    }
    EXPECT_TRUE(printed);
}

TEST_F(KoServerManagerE2E, ServerPushedBatchArrivesAsEntries) {
    std::string body;
    for (int i = 1; i <= 3; ++i) {
        const std::string envelope = envelopeOf(cancelPacket(i));
        body += le32(static_cast<uint32_t>(envelope.size())) + envelope;
    }
    // Expected texts first: the test handlers must not run on two threads at once.
    std::vector<std::string> expected;
    for (int i = 1; i <= 3; ++i)
        expected.push_back("packet:" + std::to_string(0x777) + ":" + roundTrip(cancelPacket(i)));
    kocore::IMV1Frame::DataOptions options;
    options.logId = 0x777;
    EXPECT_EQ(server.push(batchNotify(body, body.size()), options), 1);
    for (const std::string& packet : expected)
        EXPECT_TRUE(observer.events.waitUntil([&](const std::string& e) { return e == packet; }));
}

}  // namespace
