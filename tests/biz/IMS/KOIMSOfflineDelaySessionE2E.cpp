// The offline delay over the real IM client and core against the loopback
// server, wired as the session manager wires it (its own serial queue, the
// handler's waits on a manual clock): a drop the core recovers from stays
// hidden, a drop that lasts is reported once the 10 s have passed, and
// requests fail at once meanwhile.
#include "Biz/IMS/KOIMSOfflineDelayHandler.h"

#include "Biz/Framework/CancelOperationQueue.h"
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "LoopbackClientLogin.h"
#include "biz/fakes/FakeNetworkServerManager.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "platform/ManualClock.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/SerialQueue.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

class KOIMSOfflineDelaySessionE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(loopback.server.start(), 0);
        ko::KOIMSClient::Parts parts;
        parts.timeoutQueue = timeouts;
        client = ko::KOIMSClient::create(std::move(parts));
        client->setUserStateChangeBlock([this](const ko::KOIMSUserStateChange& change) { reported(change); });
        // The session manager's wiring.
        std::weak_ptr<ko::KOIMSOfflineDelayHandler> weak = handler;
        client->setInOfflineDelayState([weak] {
            const auto h = weak.lock();
            return h && h->inOfflineDelayState();
        });
        client->setTrigerOfflineDelayIfNeed([this, weak](const std::shared_ptr<ko::KOIMSPacket>& packet) {
            managerQueue->async([weak, packet] {
                if (const auto h = weak.lock()) h->trigerOfflineDelayIfNeed(packet);
            });
        });
        client->setOfflineDelayBlock([this, weak](const std::optional<ko::KOIMSUserStateChange>& change) {
            managerQueue->async([weak, change] {
                const auto h = weak.lock();
                if (!h || (change && h->inOfflineDelayState())) return;
                h->recordUserInfo(change);
            });
        });
        std::weak_ptr<ko::KOIMSClient> weakClient = client;
        handler->setNotifyOfflineBlock(
            [this, weakClient](const std::optional<ko::KOIMSUserStateChange>& change) {
                if (const auto c = weakClient.lock()) c->handleOfflineState();
                if (change) reported(*change);
            });
        client->setConfig(loopback.sessionConfig());
        ASSERT_EQ(kotest::loopbackClientLogin(*client), 200);
        clearReports();
    }
    void TearDown() override {
        if (client) client->shutdown();
        timeouts->waitUntilAllOperationsAreFinished();
        managerQueue->sync([] {});
    }

    void reported(const ko::KOIMSUserStateChange& change) {
        std::lock_guard lock(m_lock);
        m_reports.push_back(change);
        m_changed.notify_all();
    }
    void clearReports() {
        std::lock_guard lock(m_lock);
        m_reports.clear();
    }
    std::vector<ko::KOIMSUserStateChange> reports() {
        std::lock_guard lock(m_lock);
        return m_reports;
    }
    bool waitUntil(const std::function<bool()>& condition) {
        for (int i = 0; i < 3000 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return condition();
    }
    ko::Error sendAndWait() {
        auto packet = std::make_shared<ko::KOIMSPacket>();
        packet->addCmdLine("msg", client->getNextSeq(), false, 1);
        packet->addHeader("method", "msg_read_ack");
        kotest::CountDown done{1};
        ko::Error error;
        client->sendPacket(packet, [&](const std::shared_ptr<ko::KOIMSPacket>&, const ko::Error& e) {
            error = e;
            done.arrive();
        });
        EXPECT_TRUE(done.waitFor());
        return error;
    }

    kotest::LoopbackSession loopback;
    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 4);
    std::shared_ptr<ko::SerialQueue> managerQueue = ko::SerialQueue::create("KoServerManager");
    std::shared_ptr<kotest::FakeNetworkServerManager> server =
        std::make_shared<kotest::FakeNetworkServerManager>();
    std::shared_ptr<kotest::FakeStatisticManager> statistics =
        std::make_shared<kotest::FakeStatisticManager>();
    ko::NotificationCenter center;
    std::shared_ptr<ko::KOIMSOfflineDelayHandler> handler =
        ko::KOIMSOfflineDelayHandler::create(server, statistics, clock, &center);
    std::shared_ptr<ko::KOIMSClient> client;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<ko::KOIMSUserStateChange> m_reports;
};

TEST_F(KOIMSOfflineDelaySessionE2E, LastingDropIsReportedAfterTenSeconds) {
    loopback.server.stop();  // the link drops and cannot come back
    ASSERT_TRUE(waitUntil([&] { return handler->inOfflineDelayState(); }));
    const auto error = sendAndWait();  // fails at once while the report is held
    EXPECT_EQ(error.domain, "Server");
    EXPECT_EQ(error.code, -1);
    clock->advance(std::chrono::seconds(9));
    handler->offlineDelayTimer().taskQueue()->sync([] {});
    for (const auto& r : reports())
        EXPECT_NE(r.state, kocore::LS_OFFLINE) << "reported before the delay ran out";
    clock->advance(std::chrono::seconds(1));
    handler->offlineDelayTimer().taskQueue()->sync([] {});
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& r : reports())
            if (r.state == kocore::LS_OFFLINE && r.offlineDelay == true) return true;
        return false;
    }));
    EXPECT_FALSE(handler->inOfflineDelayState());
    ASSERT_EQ(statistics->events("offline_delay").size(), 1u);
    EXPECT_EQ(statistics->events("offline_delay")[0].params["result"], 2);
}

TEST_F(KOIMSOfflineDelaySessionE2E, ShortDropStaysHidden) {
    loopback.server.dropConnections();  // the core logs in again by itself
    ASSERT_TRUE(waitUntil([&] { return !statistics->events("offline_delay").empty(); }));
    EXPECT_EQ(statistics->events("offline_delay")[0].params["result"], 0);
    EXPECT_FALSE(handler->inOfflineDelayState());
    clock->advance(std::chrono::seconds(20));
    handler->offlineDelayTimer().taskQueue()->sync([] {});
    for (const auto& r : reports()) EXPECT_NE(r.state, kocore::LS_OFFLINE);
}

}  // namespace
