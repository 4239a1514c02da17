// The IM client over a fake core that calls back from its own thread:
// sending with its checks in their order, acknowledgements and time-outs,
// routing by the module table, sleep and network, shutdown.
#include "Biz/IMS/KOIMSClient.h"

#include "Biz/IMS/EventCallback.h"
#include "Biz/IMS/LoginCallback.h"
#include "Biz/IMS/StateCallback.h"

#include "Biz/IMS/KOIMSMessageModule.h"
#include "Biz/IMS/KOIMSMoudle.h"
#include "Biz/IMS/KOIMSNetworkMonitor.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "FakeCoreSession.h"
#include "platform/ManualClock.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "platform/SerialQueue.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A module that records the packets of the methods it serves.
class KOIMSClientTestModule final : public ko::KOIMSMoudle {
public:
    explicit KOIMSClientTestModule(std::weak_ptr<ko::IKOIMSClient> client) : KOIMSMoudle(std::move(client)) {
        registerHandler("hello", [this](const std::shared_ptr<ko::KOIMSPacket>& packet) {
            std::lock_guard lock(m_lock);
            m_words.push_back(packet->wsCmd());
            m_queues.push_back(ko::SerialQueue::currentLabel());
        });
    }
    std::vector<std::string> words() const {
        std::lock_guard lock(m_lock);
        return m_words;
    }
    std::vector<std::string> queues() const {
        std::lock_guard lock(m_lock);
        return m_queues;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_words;
    std::vector<std::string> m_queues;
};

class KOIMSClientTestMonitor final : public ko::IKOIMSNetworkMonitor {
public:
    void startMonitor() override { started = true; }
    void stopMonitor() override { stopped = true; }
    bool reachable() const override { return isReachable; }
    std::int32_t getNetworkStatus() const override { return isReachable ? 1 : 0; }
    std::atomic<bool> isReachable{true}, started{false}, stopped{false};
};

// One request's outcome.
struct KOIMSClientTestResult {
    kotest::CountDown done{1};
    std::atomic<int> calls{0};
    std::shared_ptr<ko::KOIMSPacket> answer;
    ko::Error error;
    std::string queue;
    std::thread::id thread;
    ko::KOIMSPacketCallback callback() {
        return [this](const std::shared_ptr<ko::KOIMSPacket>& a, const ko::Error& e) {
            answer = a;
            error = e;
            queue = ko::SerialQueue::currentLabel();
            thread = std::this_thread::get_id();
            ++calls;
            done.arrive();
        };
    }
};

std::shared_ptr<ko::KOIMSPacket> koimsClientTestPacket(std::uint32_t seq, std::int32_t type = 0,
                                                       const char* cmd = "msg") {
    auto packet = std::make_shared<ko::KOIMSPacket>();
    packet->addCmdLine(cmd, seq, false, 65537);
    packet->addHeader("method", "msg_request");
    packet->setType(type);
    return packet;
}

std::string koimsClientTestAck(std::uint32_t seq, const char* cmd = "msg") {
    return std::string(cmd) + " 1.1 A " + std::to_string(seq) + "\r\nmethod:msg_request\r\ncode:200\r\n\r\n";
}

class KOIMSClientTest : public ::testing::Test {
protected:
    void SetUp() override { make({}); }
    void TearDown() override {
        if (client) client->flushDataQueue();
        session->waitIdle();
        timeouts->waitUntilAllOperationsAreFinished();
        client.reset();
    }

    void make(std::optional<ko::KOIMSModuleTable> modules) {
        ko::KOIMSClient::Parts parts;
        parts.core = core;
        parts.networkMonitor = monitor;
        parts.timeoutClock = clock;
        parts.timeoutQueue = timeouts;
        parts.modules = std::move(modules);
        client = ko::KOIMSClient::create(std::move(parts));
        client->setConfig("{}");
    }
    void settle() {
        session->waitIdle();
        client->flushDataQueue();
        timeouts->waitUntilAllOperationsAreFinished();
    }

    std::shared_ptr<kotest::FakeCoreSession> session = std::make_shared<kotest::FakeCoreSession>();
    std::shared_ptr<kotest::FakeKOIMSCore> core = std::make_shared<kotest::FakeKOIMSCore>(session);
    std::shared_ptr<KOIMSClientTestMonitor> monitor = std::make_shared<KOIMSClientTestMonitor>();
    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 8);
    std::shared_ptr<ko::KOIMSClient> client;
};

TEST_F(KOIMSClientTest, SetUpStartsTheCoreInOrder) {
    const std::vector<std::string> expected{"initEnv",        "enableLog:1",      "changeLogLevel:4",
                                            "setLogCallback", "createSession:{}", "setNetDetectCallback"};
    auto calls = core->calls();
    // The level follows the application's: debug gives 2.
    if (calls.size() > 2 && calls[2] == "changeLogLevel:2") calls[2] = "changeLogLevel:4";
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(monitor->started);
    EXPECT_NE(session->events(), nullptr);
    EXPECT_NE(session->states(), nullptr);
    EXPECT_TRUE(client->koCoreIsValied());
}

TEST_F(KOIMSClientTest, SendChecksFailInTheirOrderWithServerMinusOne) {
    struct Case {
        const char* name;
        bool connected, delaying, shutDown;
        std::int32_t type;
        bool atOnce;  // completed before sendPacket returned
    };
    const Case cases[] = {
        {"offline delay while connected", true, true, false, 0, false},
        {"not connected", false, false, false, 0, false},
        {"type 1 before the public-account answer", true, false, false, 1, false},
        {"type 1 after shutdown: the public-account check comes first", true, false, true, 1, false},
        {"shut down", true, false, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session = std::make_shared<kotest::FakeCoreSession>();
        core = std::make_shared<kotest::FakeKOIMSCore>(session);
        make({});
        client->setServerConnected(c.connected);
        client->setInOfflineDelayState([delaying = c.delaying] { return delaying; });
        if (c.shutDown) client->shutdown();
        KOIMSClientTestResult result;
        client->sendPacket(koimsClientTestPacket(5, c.type), result.callback());
        if (c.atOnce) {
            EXPECT_EQ(result.calls.load(), 1);
        }
        ASSERT_TRUE(result.done.waitFor());
        EXPECT_EQ(result.error.domain, "Server");
        EXPECT_EQ(result.error.code, -1);
        EXPECT_FALSE(result.answer);
        EXPECT_EQ(result.thread == std::this_thread::get_id(), c.atOnce);
        EXPECT_TRUE(session->posted().empty());
        EXPECT_EQ(client->pendingCount(), 0u);
    }
}

TEST_F(KOIMSClientTest, OnlyASendWithACompletionTriggersTheOfflineDelayHook) {
    std::atomic<int> triggered{0};
    client->setTrigerOfflineDelayIfNeed([&](const std::shared_ptr<ko::KOIMSPacket>&) { ++triggered; });
    client->setServerConnected(true);
    client->sendPacket(koimsClientTestPacket(1));
    EXPECT_EQ(triggered, 0);
    KOIMSClientTestResult result;
    client->sendPacket(koimsClientTestPacket(2), result.callback());
    EXPECT_EQ(triggered, 1);
    EXPECT_EQ(session->posted().size(), 2u);
}

TEST_F(KOIMSClientTest, AcknowledgementCompletesOnceOnTheDataQueue) {
    client->setServerConnected(true);
    KOIMSClientTestResult result;
    client->sendPacket(koimsClientTestPacket(7), result.callback());
    ASSERT_EQ(session->posted().size(), 1u);
    EXPECT_EQ(session->posted()[0].destination, kocore::MDT_IM_SERVER);
    EXPECT_EQ(client->pendingCount(), 1u);

    session->deliver(koimsClientTestAck(7));
    session->deliver(koimsClientTestAck(7));
    ASSERT_TRUE(result.done.waitFor());
    settle();
    EXPECT_EQ(result.calls.load(), 1);
    EXPECT_FALSE(result.error);
    ASSERT_TRUE(result.answer);
    EXPECT_EQ(result.answer->getSeqNum(), 7u);
    EXPECT_EQ(result.queue, "dataQueue");
    EXPECT_EQ(client->pendingCount(), 0u);
}

TEST_F(KOIMSClientTest, TimeoutGivesMinus100WithSeqAndALateAckChangesNothing) {
    client->setServerConnected(true);
    KOIMSClientTestResult result;
    auto packet = koimsClientTestPacket(9);
    packet->setTimeoutLength(3);
    client->sendPacket(packet, result.callback());
    clock->advance(std::chrono::seconds(2));
    settle();
    EXPECT_EQ(result.calls.load(), 0);
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(result.done.waitFor());
    EXPECT_EQ(result.error.domain, "com.zanto");
    EXPECT_EQ(result.error.code, -100);
    EXPECT_EQ(result.error.userInfo.value("seq", 0), 9);
    EXPECT_EQ(result.queue, "KoCallBackDispatchQueue");

    session->deliver(koimsClientTestAck(9));
    settle();
    EXPECT_EQ(result.calls.load(), 1);
    EXPECT_EQ(result.error.code, -100);
}

TEST_F(KOIMSClientTest, CleanSendCacheFailsEachPendingRequestOnce) {
    client->setServerConnected(true);
    KOIMSClientTestResult first, second;
    client->sendPacket(koimsClientTestPacket(11), first.callback());
    client->sendPacket(koimsClientTestPacket(12), second.callback());
    client->cleanSendCache();
    client->cleanSendCache();
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_EQ(second.calls.load(), 1);
    EXPECT_EQ(first.error.code, -100);
    EXPECT_EQ(second.error.userInfo.value("seq", 0), 12);
    session->deliver(koimsClientTestAck(11));
    clock->advance(std::chrono::seconds(10));
    settle();
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_EQ(second.calls.load(), 1);
    EXPECT_EQ(client->pendingCount(), 0u);
}

TEST_F(KOIMSClientTest, RefusedPostEndsInATimeout) {
    client->setServerConnected(true);
    session->refusePosts = true;
    kotest::LogCapture log;
    KOIMSClientTestResult result;
    client->sendPacket(koimsClientTestPacket(13), result.callback());
    EXPECT_EQ(result.calls.load(), 0);
    clock->advance(std::chrono::seconds(10));
    ASSERT_TRUE(result.done.waitFor());
    EXPECT_EQ(result.error.code, -100);
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.message.find("send packet failed") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(KOIMSClientTest, TwoWordsReachOneModuleAndOthersAreDroppedAndLogged) {
    auto made = std::make_shared<std::vector<std::shared_ptr<KOIMSClientTestModule>>>();
    session = std::make_shared<kotest::FakeCoreSession>();
    core = std::make_shared<kotest::FakeKOIMSCore>(session);
    make(ko::KOIMSModuleTable{{{"event", "appcenter"}, [made](std::weak_ptr<ko::IKOIMSClient> c) {
                                   made->push_back(std::make_shared<KOIMSClientTestModule>(std::move(c)));
                                   return made->back();
                               }}});
    ASSERT_EQ(made->size(), 1u);
    EXPECT_EQ(client->moduleForWord("event"), client->moduleForWord("appcenter"));
    EXPECT_EQ(client->messageModule(), nullptr);

    kotest::LogCapture log;
    session->deliver("event 1.0 N 1\r\nmethod:hello\r\n\r\n");
    session->deliver("appcenter 1.0 N 2\r\nmethod:hello\r\n\r\n");
    session->deliver("nobody 1.0 N 3\r\nmethod:hello\r\n\r\n");
    session->deliver("event 1.0 N 4\r\nmethod:goodbye\r\n\r\n");
    session->deliver("\x01\x02 not a packet at all");
    session->deliver("event 1.0 N 5\r\nmethod:hello\r\n\r\n");
    settle();
    EXPECT_EQ(made->front()->words(), (std::vector<std::string>{"event", "appcenter", "event"}));
    for (const auto& queue : made->front()->queues()) EXPECT_EQ(queue, "dataQueue");
    int dropped = 0;
    for (const auto& line : log.lines())
        dropped += line.message.find("no module for command \"nobody\"") != std::string::npos ||
                   line.message.find("does not handle method \"goodbye\"") != std::string::npos ||
                   line.message.find("malformed packet dropped") != std::string::npos;
    EXPECT_EQ(dropped, 3);
}

TEST_F(KOIMSClientTest, DefaultTableServesTheMessageModule) {
    ASSERT_NE(client->messageModule(), nullptr);
    EXPECT_EQ(client->moduleForWord("msg"), client->messageModule());
    EXPECT_EQ(client->groupModule(), nullptr);
    EXPECT_EQ(client->topicMoudle(), nullptr);
    EXPECT_EQ(&ko::KOIMSClient::eventCenter(), &ko::NotificationCenter::defaultCenter());
}

TEST_F(KOIMSClientTest, PublicAccountPacketsWaitForTheFirstPublicAccountAnswer) {
    client->setServerConnected(true);
    for (const unsigned int answer :
         {kocore::KOCORE_EVT_PUBLIC_LOGIN_FAILED, kocore::KOCORE_EVT_PUBLIC_LOGIN_OK}) {
        SCOPED_TRACE(answer);
        session = std::make_shared<kotest::FakeCoreSession>();
        core = std::make_shared<kotest::FakeKOIMSCore>(session);
        make({});
        client->setServerConnected(true);
        KOIMSClientTestResult before;
        client->sendPacket(koimsClientTestPacket(20, 1), before.callback());
        ASSERT_TRUE(before.done.waitFor());
        EXPECT_EQ(before.error.code, -1);

        kotest::CountDown answered{1};
        ko::Error loginError;
        client->connectWithPublicAccountWithCookie("cookie=1", [&](const ko::Error& e) {
            loginError = e;
            answered.arrive();
        });
        session->reportError(1000005);  // other codes are ignored
        session->reportError(answer);
        ASSERT_TRUE(answered.waitFor());
        EXPECT_EQ(loginError.domain, "com.zanto");
        EXPECT_EQ(static_cast<unsigned int>(loginError.code), answer);
        EXPECT_TRUE(client->pubAccountConnected());

        client->sendPacket(koimsClientTestPacket(21, 1), nullptr);
        ASSERT_EQ(session->posted().size(), 1u);
        EXPECT_EQ(session->posted()[0].destination, kocore::MDT_PUBLIC_ACCOUNT);
        const auto calls = session->calls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "loginToPublicAccount:cookie=1"), calls.end());
    }
}

TEST_F(KOIMSClientTest, SleepReportsTheNetworkLostAndWakingWithoutNetworkCallsNothing) {
    client->setSleepMode(true);
    client->networkChanged(true);  // ignored while asleep
    EXPECT_EQ(session->networkChanges(), std::vector<kocore::_NetworkChange_T>{kocore::NETWORK_DISCONNECTED});
    monitor->isReachable = false;
    client->setSleepMode(false);
    EXPECT_EQ(session->networkChanges().size(), 1u);
    client->setSleepMode(true);
    monitor->isReachable = true;
    client->setSleepMode(false);
    EXPECT_EQ(session->networkChanges(),
              (std::vector<kocore::_NetworkChange_T>{
                  kocore::NETWORK_DISCONNECTED, kocore::NETWORK_DISCONNECTED, kocore::NETWORK_CONNECTED}));
}

TEST_F(KOIMSClientTest, ShutdownStopsTheCoreOnceAndSendsFailAtOnce) {
    client->setServerConnected(true);
    client->shutdown();
    client->shutdown();
    const auto calls = core->calls();
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"enableLog:0", "setNetDetectCallback:null", "destroySession",
                                              "deinitEnv"}));
    EXPECT_EQ(session->events(), nullptr);
    EXPECT_EQ(session->states(), nullptr);
    EXPECT_TRUE(session->deinitialised);
    EXPECT_TRUE(monitor->stopped);
    EXPECT_FALSE(client->koCoreIsValied());
    KOIMSClientTestResult result;
    client->sendPacket(koimsClientTestPacket(30), result.callback());
    EXPECT_EQ(result.calls.load(), 1);
    EXPECT_EQ(result.error.code, -1);
    client->disconnect();  // does nothing to the core now
    const auto sessionCalls = session->calls();
    EXPECT_EQ(std::count(sessionCalls.begin(), sessionCalls.end(), "logout"), 0);
}

TEST_F(KOIMSClientTest, CallbacksAfterTheClientIsGoneDoNothing) {
    std::weak_ptr<ko::KOIMSClient> gone = client;
    client.reset();
    ASSERT_TRUE(gone.expired());
    auto loginEvent = std::make_shared<ko::LoginCallbackEvent>(gone);
    std::atomic<int> completions{0};
    loginEvent->setCallback(
        [&](std::shared_ptr<const ko::KoIMSLoginInfo>, const ko::Error&) { ++completions; });
    auto notifyEvent = std::make_shared<ko::NotifyCallbackEvent>(gone);
    notifyEvent->setCallback([&](const ko::Error&) { ++completions; });
    ko::LoginCallback login(loginEvent);
    ko::StateCallback states(loginEvent);
    ko::EventCallback events(notifyEvent);
    kocore::_LoginResult_T result;
    result.imid = "1";
    session->runOnCoreThread([&] {
        login.notify(kocore::LS_LOGGEDIN, 200, &result);
        states.notify(kocore::LS_OFFLINE, 0, nullptr);
        events.notify("msg 1.0 N 1\r\n\r\n", 17, 0);
        events.onError(kocore::KOCORE_EVT_PUBLIC_LOGIN_OK, 0, nullptr, 0);
    });
    session->waitIdle();
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(loginEvent->hasCallback());
}

}  // namespace
