// The IM client on the real core against the in-process loopback IM server:
// login, a request and its acknowledgement, a pushed notification reaching
// its module, an unanswered request running into its time-out, a dropped
// link reported as offline, and sends failing at once after shutdown.
#include "Biz/IMS/KOIMSClient.h"

#include "Biz/IMS/KOIMSMoudle.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/Session/LoginInfo.h"
#include "RequestAcknowledger.h"
#include "ServerPackets.h"
#include "platform/ManualClock.h"
#include "platform/OperationQueue.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <condition_variable>

namespace {

class KOIMSClientE2EModule final : public ko::KOIMSMoudle {
public:
    explicit KOIMSClientE2EModule(std::weak_ptr<ko::IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
        registerHandler("hello", [this](const std::shared_ptr<ko::KOIMSPacket>& packet) {
            received = packet->getStringHeader("greeting", "");
            arrived.arrive();
        });
    }
    kotest::CountDown arrived{1};
    std::string received;
};

struct KOIMSClientE2EOutcome {
    kotest::CountDown done{1};
    std::shared_ptr<ko::KOIMSPacket> answer;
    ko::Error error;
    ko::KOIMSPacketCallback callback() {
        return [this](const std::shared_ptr<ko::KOIMSPacket>& a, const ko::Error& e) {
            answer = a;
            error = e;
            done.arrive();
        };
    }
};

class KOIMSClientE2E : public ::testing::Test {
protected:
    void SetUp() override {
        loopback.server.setResponder("silent", ko::imserver::unansweredResponder());
        ASSERT_NE(loopback.server.start(), 0);
        ko::KOIMSClient::Parts parts;
        parts.timeoutClock = clock;
        parts.timeoutQueue = timeouts;
        parts.modules = ko::defaultKOIMSModuleTable();
        parts.modules->push_back({{"pushtest"}, [this](std::weak_ptr<ko::IKOIMSClient> c) {
                                      module = std::make_shared<KOIMSClientE2EModule>(std::move(c));
                                      return module;
                                  }});
        client = ko::KOIMSClient::create(std::move(parts));
        client->setUserStateChangeBlock([this](const ko::KOIMSUserStateChange& change) {
            std::lock_guard lock(m_lock);
            m_reports.push_back(change);
            m_changed.notify_all();
        });
        client->setConfig(loopback.sessionConfig());
    }
    void TearDown() override {
        if (client) client->shutdown();
        timeouts->waitUntilAllOperationsAreFinished();
    }

    // Logs in as the loopback server's account; the login's error code.
    int login() {
        ko::LoginInfo form;
        form.accountId = "alice";
        form.loginPassword = "secret";
        form.loginToken = "token";
        kotest::CountDown answered{1};
        int code = 0;
        client->connectWithLoginInfo(form,
                                     [&](std::shared_ptr<const ko::KoIMSLoginInfo>, const ko::Error& e) {
                                         code = e.code;
                                         answered.arrive();
                                     });
        return answered.waitFor() ? code : -1;
    }
    std::shared_ptr<ko::KOIMSPacket> request(const char* word, std::uint32_t timeout = 10) {
        auto packet = std::make_shared<ko::KOIMSPacket>();
        packet->addCmdLine(word, client->getNextSeq(), false, 65537);
        packet->addHeader("method", "ping");
        packet->setTimeoutLength(timeout);
        return packet;
    }
    bool waitForReport(std::int32_t state) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const auto& r : m_reports)
                if (r.state == state) return true;
            return false;
        });
    }
    ko::KOIMSUserStateChange reportOf(std::int32_t state) {
        std::lock_guard lock(m_lock);
        for (const auto& r : m_reports)
            if (r.state == state) return r;
        return {};
    }

    kotest::LoopbackSession loopback;
    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 4);
    std::shared_ptr<KOIMSClientE2EModule> module;
    std::shared_ptr<ko::KOIMSClient> client;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<ko::KOIMSUserStateChange> m_reports;
};

TEST_F(KOIMSClientE2E, LoginRequestAcknowledgementAndPush) {
    ASSERT_EQ(login(), 200);
    EXPECT_TRUE(client->serverConnected());
    EXPECT_EQ(client->getCurrentUserID(), kotest::kLoopbackUser);
    EXPECT_GT(client->serverClock().getLoginTime(), 0u);

    KOIMSClientE2EOutcome outcome;
    const auto packet = request("echo");
    client->sendPacket(packet, outcome.callback());
    ASSERT_TRUE(outcome.done.waitFor());
    ASSERT_TRUE(outcome.answer) << outcome.error.describe();
    EXPECT_EQ(outcome.answer->getSeqNum(), packet->getSeqNum());
    EXPECT_EQ(outcome.answer->getResponseCode(), 200);
    EXPECT_EQ(client->pendingCount(), 0u);

    ASSERT_GT(loopback.server.push(ko::imserver::ServerPackets::notification("pushtest", "1.0", "hello",
                                                                             {{"greeting", "hi"}})),
              0);
    ASSERT_TRUE(module->arrived.waitFor());
    EXPECT_EQ(module->received, "hi");
}

TEST_F(KOIMSClientE2E, UnansweredRequestEndsInMinus100) {
    ASSERT_EQ(login(), 200);
    KOIMSClientE2EOutcome outcome;
    const auto packet = request("silent");
    client->sendPacket(packet, outcome.callback());
    // The server has the request before the clock moves.
    ASSERT_TRUE(loopback.server.frames.waitUntil(
        [](const ko::imserver::ReceivedFrame& frame) { return frame.commandWord() == "silent"; },
        std::chrono::seconds(30)));
    clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(outcome.done.waitFor());
    EXPECT_EQ(outcome.error.domain, "com.zanto");
    EXPECT_EQ(outcome.error.code, -100);
    EXPECT_EQ(outcome.error.userInfo.value("seq", 0u), packet->getSeqNum());
}

TEST_F(KOIMSClientE2E, DroppedLinkIsReportedOffline) {
    ASSERT_EQ(login(), 200);
    KOIMSClientE2EOutcome outcome;
    client->sendPacket(request("silent"), outcome.callback());
    loopback.server.dropConnections();
    ASSERT_TRUE(waitForReport(kocore::LS_OFFLINE));
    const auto offline = reportOf(kocore::LS_OFFLINE);
    EXPECT_EQ(offline.offlineDelay, false);
    EXPECT_FALSE(offline.kickout);
    ASSERT_TRUE(outcome.done.waitFor());
    EXPECT_EQ(outcome.error.code, -100);
}

TEST_F(KOIMSClientE2E, SendsFailAtOnceAfterShutdown) {
    ASSERT_EQ(login(), 200);
    client->shutdown();
    KOIMSClientE2EOutcome outcome;
    client->sendPacket(request("echo"), outcome.callback());
    EXPECT_TRUE(outcome.done.waitFor(std::chrono::milliseconds(0)));
    EXPECT_EQ(outcome.error.domain, "Server");
    EXPECT_EQ(outcome.error.code, -1);
}

}  // namespace
