// The offline delay on the manual clock, wired as the session manager wires
// it: the client's offline report goes to recordUserInfo() (a second report
// while a delay runs is ignored), sent packets to trigerOfflineDelayIfNeed()
// while a delay runs, and a delivered report is recorded.
#include "Biz/IMS/KOIMSOfflineDelayHandler.h"

#include "Biz/Framework/CancelOperationQueue.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "biz/fakes/FakeNetworkServerManager.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "platform/ManualClock.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"

#include <atomic>

#include <gtest/gtest.h>

namespace {

using ko::KOIMSOfflineDelayHandler;
using ko::KOIMSUserStateChange;

// The session manager's side: the networking facts and the wiring.
KOIMSUserStateChange offlineDelayReport() {
    KOIMSUserStateChange change;
    change.state = 0;
    change.error = 7;
    change.offlineDelay = true;
    return change;
}

std::shared_ptr<ko::KOIMSPacket> offlineDelayRequest(const std::string& cmd, const std::string& method) {
    auto packet = std::make_shared<ko::KOIMSPacket>();
    packet->addCmdLine(cmd, 1, false, 1);
    if (!method.empty()) packet->addHeader("method", method);
    return packet;
}

class KOIMSOfflineDelayHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        handler->setNotifyOfflineBlock([this](const std::optional<KOIMSUserStateChange>& change) {
            std::lock_guard lock(m_lock);
            delivered.push_back({clock->now() - start, change});
        });
    }
    // The client's offline hook as the session manager installs it.
    void offlineDelayEvent(const std::optional<KOIMSUserStateChange>& change) {
        if (change && handler->inOfflineDelayState()) return;
        handler->recordUserInfo(change);
    }
    void sent(const std::shared_ptr<ko::KOIMSPacket>& packet) {
        if (handler->inOfflineDelayState()) handler->trigerOfflineDelayIfNeed(packet);
    }
    // Moves the clock to `seconds` after the start and lets due waits finish.
    void at(double seconds) {
        clock->advanceTo(
            start + std::chrono::duration_cast<ko::Clock::Duration>(std::chrono::duration<double>(seconds)));
        handler->offlineDelayTimer().taskQueue()->sync([] {});
        handler->trigerOfflineTimer().taskQueue()->sync([] {});
    }
    std::vector<std::uint32_t> results() const {
        std::vector<std::uint32_t> out;
        for (const auto& event : statistics->events("offline_delay")) out.push_back(event.params["result"]);
        return out;
    }
    struct Delivery {
        ko::Clock::Duration after;
        std::optional<KOIMSUserStateChange> change;
    };
    std::vector<Delivery> deliveries() const {
        std::lock_guard lock(m_lock);
        return delivered;
    }

    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    ko::Clock::TimePoint start = clock->now();
    std::shared_ptr<kotest::FakeNetworkServerManager> server =
        std::make_shared<kotest::FakeNetworkServerManager>();
    std::shared_ptr<kotest::FakeStatisticManager> statistics =
        std::make_shared<kotest::FakeStatisticManager>();
    ko::NotificationCenter center;
    std::shared_ptr<KOIMSOfflineDelayHandler> handler =
        KOIMSOfflineDelayHandler::create(server, statistics, clock, &center);
    mutable std::mutex m_lock;
    std::vector<Delivery> delivered;
};

TEST_F(KOIMSOfflineDelayHandlerTest, LinkBackWithinTheDelayStaysHidden) {
    offlineDelayEvent(offlineDelayReport());
    EXPECT_TRUE(handler->inOfflineDelayState());
    at(3);
    offlineDelayEvent(std::nullopt);
    EXPECT_FALSE(handler->inOfflineDelayState());
    at(30);
    EXPECT_TRUE(deliveries().empty());
    EXPECT_EQ(results(), std::vector<std::uint32_t>{0});
}

TEST_F(KOIMSOfflineDelayHandlerTest, LinkDownForGoodIsReportedAfterTenSeconds) {
    offlineDelayEvent(offlineDelayReport());
    at(2);
    offlineDelayEvent(offlineDelayReport());  // a second report while delaying is ignored
    at(9.9);
    EXPECT_TRUE(deliveries().empty());
    at(10);
    const auto got = deliveries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].after, std::chrono::seconds(10));
    ASSERT_TRUE(got[0].change);
    EXPECT_EQ(got[0].change->error, 7u);
    EXPECT_EQ(results(), std::vector<std::uint32_t>{2});
    EXPECT_FALSE(handler->inOfflineDelayState());
}

TEST_F(KOIMSOfflineDelayHandlerTest, MappedRequestShortensTheDelayOnce) {
    offlineDelayEvent(offlineDelayReport());
    at(1);
    sent(offlineDelayRequest("msg", "msg_read_ack"));  // not in the list
    sent(offlineDelayRequest("msg", ""));
    sent(offlineDelayRequest("weather", "msg_request"));
    EXPECT_TRUE(handler->canTrigerOffline());
    at(2);
    sent(offlineDelayRequest("msg", "msg_request"));
    EXPECT_FALSE(handler->canTrigerOffline());
    at(2.5);
    sent(offlineDelayRequest("user", "set_vip"));  // no second wait
    at(2.99);
    EXPECT_TRUE(deliveries().empty());
    at(3);
    at(3.5);
    at(30);
    const auto got = deliveries();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].after, std::chrono::seconds(3));
    EXPECT_EQ(results(), std::vector<std::uint32_t>{1});
}

TEST_F(KOIMSOfflineDelayHandlerTest, NonMappedRequestDoesNotShorten) {
    offlineDelayEvent(offlineDelayReport());
    at(2);
    sent(offlineDelayRequest("msg", "msg_read_ack"));
    at(9);
    EXPECT_TRUE(deliveries().empty());
    at(10);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(results(), std::vector<std::uint32_t>{2});
}

TEST_F(KOIMSOfflineDelayHandlerTest, NoNetworkOrAsleepDeliversAtOnceWithoutStatistics) {
    struct Row {
        bool network;
        bool asleep;
    };
    for (const Row row : {Row{false, false}, Row{true, true}}) {
        SCOPED_TRACE(row.network ? "asleep" : "no network");
        server->networkAvailable = row.network;
        server->inSleepMode = row.asleep;
        const auto before = deliveries().size();
        offlineDelayEvent(offlineDelayReport());
        EXPECT_EQ(deliveries().size(), before + 1);
        EXPECT_FALSE(handler->inOfflineDelayState());
        at(before * 20 + 15);
        EXPECT_EQ(deliveries().size(), before + 1);
    }
    EXPECT_TRUE(results().empty());
}

TEST_F(KOIMSOfflineDelayHandlerTest, NotificationShortensOnlyWhileDelaying) {
    center.post(KOIMSOfflineDelayHandler::kTrigerOfflineDelayNotification);
    EXPECT_FALSE(handler->inOfflineDelayState());
    EXPECT_FALSE(handler->canTrigerOffline());
    at(5);
    EXPECT_TRUE(deliveries().empty());
    EXPECT_TRUE(results().empty());

    offlineDelayEvent(offlineDelayReport());  // the drop at 5 s
    at(6);
    center.post(KOIMSOfflineDelayHandler::kTrigerOfflineDelayNotification);
    at(7);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0].after, std::chrono::seconds(7));
    EXPECT_EQ(results(), std::vector<std::uint32_t>{1});
}

TEST_F(KOIMSOfflineDelayHandlerTest, ANewDropIsNotCutShortByTheWaitOfAnEarlierOne) {
    offlineDelayEvent(offlineDelayReport());
    at(1);
    sent(offlineDelayRequest("kchat", "join"));
    at(1.5);
    offlineDelayEvent(std::nullopt);  // back before the 1-s wait ran out
    offlineDelayEvent(offlineDelayReport());
    at(2.5);
    EXPECT_TRUE(deliveries().empty());
    EXPECT_TRUE(handler->inOfflineDelayState());
    at(11.5);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(results(), (std::vector<std::uint32_t>{0, 2}));
}

TEST_F(KOIMSOfflineDelayHandlerTest, ReleasedHandlerStopsObservingAndItsWaitsDoNothing) {
    offlineDelayEvent(offlineDelayReport());
    handler.reset();
    center.post(KOIMSOfflineDelayHandler::kTrigerOfflineDelayNotification);
    clock->advance(std::chrono::seconds(20));
    EXPECT_TRUE(deliveries().empty());
}

}  // namespace
