// The dispatcher without a server: posts while logged out, the forced send
// failure, the name lookup off the relay thread with its time limit, the
// user-key and data services with the capacity of their out area, and
// routing of the link's notifications.
#include "dispatcher/Dispatcher.h"

#include "IMNetManager/IMNetManager.h"
#include "KoCoreApi.h"
#include "core/CoreLogCapture.h"
#include "platform/ManualClock.h"
#include "records/DataCenter.h"
#include "support/RecordingCallbacks.h"
#include "support/Waiters.h"
#include "util/UserKeyCodec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using kocore::Dispatcher;
using namespace std::chrono_literals;

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<ko::ManualClock>();
        dispatcher = std::make_shared<Dispatcher>(kocore::LoginTimings{}, clock);
        ASSERT_TRUE(dispatcher->init());
        dispatcher->set_notify_callback(&events);
    }
    void TearDown() override {
        dispatcher->set_notify_callback(nullptr);
        // Queued work holds the dispatcher: let it finish so the last
        // reference goes here, not on the relay thread.
        drainRelay();
        dispatcher.reset();
    }
    bool transmit(const std::string& text, kocore::_MessageDestinationType dest = kocore::MDT_IM_SERVER) {
        const kocore::_DirectMessage_T message{text.data(), static_cast<int32_t>(text.size())};
        return dispatcher->transmit(&message, dest, 7);
    }
    // Waits until everything queued on the relay thread so far has run.
    void drainRelay() {
        dispatcher->runOnRelay([] {});
    }

    std::shared_ptr<ko::ManualClock> clock;
    kotest::RecordingEvtCallback events;
    std::shared_ptr<Dispatcher> dispatcher;
};

TEST_F(DispatcherTest, PostWhileLoggedOutIsQueuedThenReportedAsSendFailure) {
    EXPECT_TRUE(transmit("msg 1.0 R 1\r\n\r\n"));
    const auto event = events.events.waitFor(1);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->code, kocore::KOCORE_EVT_SEND_FAILED);
    EXPECT_TRUE(event->dataIsNull);
}

TEST_F(DispatcherTest, RefusesMissingDataAndOversizedPackets) {
    EXPECT_FALSE(dispatcher->transmit(nullptr, kocore::MDT_IM_SERVER, 0));
    const kocore::_DirectMessage_T noData{nullptr, 4};
    EXPECT_FALSE(dispatcher->transmit(&noData, kocore::MDT_IM_SERVER, 0));
    EXPECT_TRUE(transmit(std::string(Dispatcher::kMaxPacketLength, 'a')));
    EXPECT_FALSE(transmit(std::string(Dispatcher::kMaxPacketLength + 1, 'a')));
}

TEST(DispatcherPacketCopy, APostedPacketIsCopiedOnceIntoStorageSizedForItAndItsZeroByte) {
    for (const int length : {0, 1, 17, Dispatcher::kMaxPacketLength}) {
        SCOPED_TRACE(length);
        std::string text(static_cast<std::size_t>(length), 'p');
        if (length > 0) text.front() = 'F';
        const auto packet = Dispatcher::copyPacket(text.data(), length);
        ASSERT_EQ(packet->size(), static_cast<std::size_t>(length) + 1);
        EXPECT_EQ(std::string(packet->data(), static_cast<std::size_t>(length)), text);
        EXPECT_EQ(packet->back(), '\0');
        // Storage for exactly the bytes and the 0 byte: adding the 0 byte
        // after copying would have grown (and copied) the buffer a second time.
        EXPECT_EQ(packet->capacity(), static_cast<std::size_t>(length) + 1);
    }
}

TEST_F(DispatcherTest, ForcedFailureIsConsumedByOneSend) {
    dispatcher->forcesendfail();
    EXPECT_TRUE(transmit("a"));
    drainRelay();
    EXPECT_EQ(events.events.count(), 1u);
    // The flag is spent: the next post fails only because nobody is logged in.
    EXPECT_TRUE(transmit("b"));
    drainRelay();
    EXPECT_EQ(events.events.count(), 2u);
}

TEST_F(DispatcherTest, NameLookupAnswersThroughTheCallbackWithoutBlockingTheRelay) {
    kotest::Gate resolving;
    dispatcher->setResolver([&](const std::string& name) -> std::optional<Dispatcher::ResolvedAddress> {
        EXPECT_TRUE(resolving.wait());
        return Dispatcher::ResolvedAddress{name == "im.example" ? "10.0.0.7" : "", 0};
    });
    const char name[] = "im.example-and-more";
    dispatcher->dnsLookup(name, 10, 3);
    drainRelay();
    // While the lookup waits, a post still goes through the relay.
    EXPECT_TRUE(transmit("x"));
    ASSERT_TRUE(events.events.waitFor(1));
    EXPECT_EQ(events.dnsAnswers.count(), 0u);
    resolving.open();
    const auto answer = events.dnsAnswers.waitFor(1);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->ip, "10.0.0.7");
}

TEST_F(DispatcherTest, NameLookupIsGivenUpAfterItsLimit) {
    kotest::CoreLogCapture log;
    kotest::Gate resolving;
    kotest::CountDown resolved(1);
    dispatcher->setResolver([&](const std::string&) -> std::optional<Dispatcher::ResolvedAddress> {
        EXPECT_TRUE(resolving.wait());
        resolved.arrive();
        return Dispatcher::ResolvedAddress{"10.0.0.8", 0};
    });
    dispatcher->dnsLookup("slow.example", 12, 1);
    drainRelay();
    clock->advance(Dispatcher::kDnsLookupLimit - 1ms);
    drainRelay();
    bool timedOut = false;
    for (const auto& line : log.lines())
        timedOut = timedOut || line.find("dnsLookup timed out") != std::string::npos;
    EXPECT_FALSE(timedOut);
    clock->advance(1ms);
    drainRelay();
    for (const auto& line : log.lines())
        timedOut = timedOut || line.find("dnsLookup timed out") != std::string::npos;
    EXPECT_TRUE(timedOut);
    // The late answer finds the lookup settled.
    resolving.open();
    ASSERT_TRUE(resolved.waitFor());
    std::this_thread::sleep_for(20ms);
    drainRelay();
    EXPECT_EQ(events.dnsAnswers.count(), 0u);
}

TEST_F(DispatcherTest, UserKeyUnscramblingRespectsTheOutArea) {
    const std::string stored = kocore::EncodeKey_M1(kocore::EncodeKey_M0("the-user-key"));
    const std::string plain = kocore::DecodeKey_M1(stored);
    char out[64] = {};
    struct Case {
        int capacity;
        int expected;
    };
    const Case cases[] = {
        {64, static_cast<int>(plain.size())},
        {static_cast<int>(plain.size()), static_cast<int>(plain.size())},
        {static_cast<int>(plain.size()) - 1, Dispatcher::kOutputTooSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        EXPECT_EQ(dispatcher->decryptData(stored.data(), static_cast<int>(stored.size()),
                                          kocore::MDT_USER_KEY, out, c.capacity, 0),
                  c.expected);
        EXPECT_EQ(kocore::decryptUserKey(stored.data(), static_cast<int>(stored.size()), out, c.capacity),
                  c.expected);
        EXPECT_EQ(kocore::GlobaldecryptData(const_cast<char*>(stored.data()), static_cast<int>(stored.size()),
                                            kocore::MDT_USER_KEY, out, c.capacity),
                  c.expected);
    }
    EXPECT_EQ(std::string(out, plain.size()), plain);
    EXPECT_EQ(kocore::GlobaldecryptData(const_cast<char*>(stored.data()), 4, kocore::MDT_IM_SERVER, out, 64),
              0);
    EXPECT_EQ(kocore::decryptUserKey(nullptr, 4, out, 64), 0);
}

TEST_F(DispatcherTest, DataServicesRefuseBadArgumentsAndReportNothingWrittenAsFailure) {
    char out[64];
    EXPECT_EQ(dispatcher->encryptData(nullptr, 4, kocore::MDT_PUBLIC_ACCOUNT, out, 64, 0), -1);
    EXPECT_EQ(dispatcher->encryptData("abcd", 0, kocore::MDT_PUBLIC_ACCOUNT, out, 64, 0), -1);
    EXPECT_EQ(dispatcher->encryptData("abcd", 4, kocore::MDT_PUBLIC_ACCOUNT, nullptr, 64, 0), -1);
    EXPECT_EQ(dispatcher->decryptData(nullptr, 4, kocore::MDT_PUBLIC_ACCOUNT, out, 64, 0), 0);
    // A link without keys writes nothing: never reported as a success of 0 bytes.
    EXPECT_LT(dispatcher->encryptData("abcd", 4, kocore::MDT_IM_SERVER, out, 64, 0), 0);
    EXPECT_LT(dispatcher->encryptData("abcd", 4, static_cast<kocore::_MessageDestinationType>(7), out, 64, 0),
              0);
}

TEST_F(DispatcherTest, NotificationsGoToTheMatchingCallback) {
    dispatcher->socketReceiveNotifycation(kocore::KOCORE_EVT_DNS_LOOKUP, 443, "10.1.1.1", 8);
    dispatcher->socketReceiveNotifycation(1000008, 5, "data", 4);
    dispatcher->socketReceiveHeartbeat();
    ASSERT_EQ(events.dnsAnswers.count(), 1u);
    EXPECT_EQ(events.dnsAnswers.all()[0].port, 443);
    const auto all = events.events.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].code, 1000008u);
    EXPECT_EQ(all[0].data, "data");
    EXPECT_EQ(all[1].code, kocore::KOCORE_EVT_HEARTBEAT_ANSWER);
}

TEST_F(DispatcherTest, NetworkChangeAfterDeinitIsIgnored) {
    kotest::CoreLogCapture log;
    ASSERT_TRUE(dispatcher->deinit());
    EXPECT_TRUE(dispatcher->deinit());
    dispatcher->networkChanged(kocore::NETWORK_CONNECTED);
    bool ignored = false;
    for (const auto& line : log.lines())
        ignored = ignored || line.find("Dispatcher not inited ignore code 0") != std::string::npos;
    EXPECT_TRUE(ignored);
    EXPECT_EQ(events.apnQueries.count(), 0u);
}

TEST_F(DispatcherTest, DeinitTearsTheLinkDownBehindWorkAlreadyQueued) {
    kotest::Gate relayBusy;
    kotest::Gate relayEntered;
    std::thread blocker([&] {
        dispatcher->runOnRelay([&] {
            relayEntered.open();
            EXPECT_TRUE(relayBusy.wait());
        });
    });
    ASSERT_TRUE(relayEntered.wait());
    EXPECT_TRUE(transmit("queued before deinit"));
    std::atomic<bool> deinitReturned{false};
    std::thread deinit([&] {
        dispatcher->deinit();
        deinitReturned = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(deinitReturned.load());  // waits behind the queued send
    EXPECT_EQ(events.events.count(), 0u);
    relayBusy.open();
    deinit.join();
    blocker.join();
    // The queued send ran before the teardown returned.
    EXPECT_EQ(events.events.count(), 1u);
    EXPECT_FALSE(dispatcher->isInited());
}

TEST_F(DispatcherTest, RiskFactsAreAskedBeforeConnectingAndStored) {
    events.setRiskInfo({{&kocore::risk_params::model, "PC"}, {&kocore::risk_params::imei, "IMEI-1"}});
    dispatcher->onSocketWillConnect();
    ASSERT_EQ(events.riskRequests.count(), 1u);
    EXPECT_TRUE(events.riskRequests.all()[0]);  // handed over zero-filled
    const kocore::RiskParams stored = kocore::DataCenter::riskParams().get();
    EXPECT_EQ(stored.model, "PC");
    EXPECT_EQ(stored.imei, "IMEI-1");
    EXPECT_EQ(stored.mac, "");
}

}  // namespace
