#include "Biz/Facade/BaseManager.h"

#include "Biz/Framework/Block_IExceptionHandler.h"
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Root/PendingManagers.h"
#include "biz/fakes/FakeBusiness.h"
#include "platform/ManualClock.h"
#include "platform/SerialQueue.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <optional>

namespace {

using namespace std::chrono_literals;
using kotest::CountDown;
using kotest::FakeRegistry;

std::shared_ptr<ko::BaseManager> personManagerOf(const FakeRegistry& registry) {
    return registry.imp->managerForClass("PersonManager");
}

TEST(BaseManagerTest, TheQueueIsLabelledWithTheClassName) {
    const auto imp = ko::BizFacadeImp::create();
    imp->load();
    EXPECT_EQ(imp->managerForClass("PersonManager")->managerQueue()->label(), "PersonManager");
    EXPECT_EQ(imp->managerForClass("KoServerManager")->managerQueue()->label(), "KoServerManager");
    // Two managers never share a queue, even of one class.
    const auto other = std::make_shared<ko::PersonManager>(imp);
    EXPECT_NE(other->managerQueue(), imp->managerForClass("PersonManager")->managerQueue());
    EXPECT_EQ(other->bizFacadeImp(), imp);
}

TEST(BaseManagerTest, AsyncFromTheManagersOwnQueueRunsBeforeTheCallReturns) {
    FakeRegistry registry;
    const auto manager = personManagerOf(registry);
    CountDown done(1);
    std::atomic<bool> innerRan{false};
    std::atomic<bool> ranInline{false};
    std::atomic<bool> onQueue{false};
    manager->dispatchAsyncManagerQueueWithBlock([&] {
        manager->dispatchAsyncManagerQueueWithBlock([&] {
            innerRan = true;
            onQueue = manager->managerQueue()->isCurrent();
        });
        ranInline = innerRan.load();
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    EXPECT_TRUE(ranInline);
    EXPECT_TRUE(onQueue);
}

TEST(BaseManagerTest, SyncWaitsForTheBlockOnTheQueueAndRunsInlineFromIt) {
    FakeRegistry registry;
    const auto manager = personManagerOf(registry);
    bool onQueue = false;
    manager->dispatchSyncManagerQueueWithBlock([&] { onQueue = manager->managerQueue()->isCurrent(); });
    EXPECT_TRUE(onQueue);

    // From the queue itself: inline instead of a hang, with an error in the log.
    kotest::LogCapture capture;
    bool inner = false;
    manager->dispatchSyncManagerQueueWithBlock(
        [&] { manager->dispatchSyncManagerQueueWithBlock([&] { inner = true; }); });
    EXPECT_TRUE(inner);
}

TEST(BaseManagerTest, ADelayedBlockWaitsForItsTimeAndDoesNothingOnceItsManagerIsGone) {
    const auto clock = std::make_shared<ko::ManualClock>();
    ko::Clock::setDefaultClock(clock);
    FakeRegistry registry;
    auto manager = std::make_shared<ko::HeadManager>(registry.imp);
    const auto queue = manager->managerQueue();  // kept, so only the manager goes

    std::atomic<int> ran{0};
    manager->dispatchAsyncManagerQueueAfter(2.5, [&] { ++ran; });
    clock->advance(2499ms);
    queue->sync([] {});
    EXPECT_EQ(ran, 0);
    clock->advance(1ms);
    queue->sync([] {});
    EXPECT_EQ(ran, 1);

    manager->dispatchAsyncManagerQueueAfter(1.0, [&] { ++ran; });
    manager.reset();
    clock->advance(5s);
    queue->sync([] {});
    EXPECT_EQ(ran, 1);
    ko::Clock::setDefaultClock(nullptr);
}

TEST(BaseManagerTest, AnExceptionReachesTheGlobalHandlerWrappedAndTheQueueGoesOn) {
    std::optional<ko::Exception> handled;
    ko::GlobalExceptionHandler::sharedInstance()->setHandler(
        ko::Block_IExceptionHandler::exceptionHandlerWithBlock(
            [&](const ko::Exception* e) { handled = *e; }));
    FakeRegistry registry;
    const auto manager = personManagerOf(registry);
    manager->dispatchSyncManagerQueueWithBlock([] { throw ko::Exception("StoreException", "no store"); });
    ko::GlobalExceptionHandler::sharedInstance()->setHandler(nullptr);

    ASSERT_TRUE(handled);
    EXPECT_EQ(handled->name(), "BlockOperationException");
    EXPECT_NE(handled->reason().find("BaseManager.cpp"), std::string::npos);
    ASSERT_NE(handled->innerException(), nullptr);
    EXPECT_EQ(handled->innerException()->name(), "StoreException");

    bool next = false;
    manager->dispatchSyncManagerQueueWithBlock([&] { next = true; });
    EXPECT_TRUE(next);
}

TEST(BaseManagerTest, SystemMessagesAreHandedOverBelowTheNotFoundId) {
    struct Case {
        std::uint64_t baseMsgId;
        bool storeHoldsIt;
        bool handedOver;
    };
    const Case cases[] = {
        {9223372036854775806ULL, false, true},
        {9223372036854775807ULL, false, false},  // 2^63 - 1: "not found"
        {std::numeric_limits<std::uint64_t>::max(), false, false},
        {1, false, true},
        {9223372036854775806ULL, true, false},  // already in the store
    };
    for (const auto& c : cases) {
        FakeRegistry registry;
        const auto service = std::make_shared<kotest::FakeMessageService>();
        service->m_storeHoldsIt = c.storeHoldsIt;
        registry.server()->m_messageService = service;
        const auto message = std::make_shared<kotest::FakeSysMessage>(c.baseMsgId);
        personManagerOf(registry)->dispatchKoBMSysMessage(message);
        const auto received = service->received();
        ASSERT_EQ(received.size(), c.handedOver ? 1u : 0u) << c.baseMsgId;
        if (c.handedOver) {
            EXPECT_EQ(received[0].first, message);
            EXPECT_EQ(received[0].second, "other");
        }
    }
}

TEST(BaseManagerTest, AFailedHandOverIsLoggedOnly) {
    FakeRegistry registry;
    const auto service = std::make_shared<kotest::FakeMessageService>();
    service->m_answer = ko::Error("Store", 7, "disk full");
    registry.server()->m_messageService = service;
    kotest::LogCapture capture;
    personManagerOf(registry)->dispatchKoBMSysMessage(std::make_shared<kotest::FakeSysMessage>(5));
    EXPECT_TRUE(capture.waitForErrors("Error code 7"));
}

TEST(BaseManagerTest, UserShortcutsFollowTheServerSessionManager) {
    FakeRegistry registry;
    const auto manager = personManagerOf(registry);
    EXPECT_FALSE(manager->currentUser());
    EXPECT_EQ(manager->currentUserId(), 0);
    EXPECT_FALSE(manager->messageService());
    EXPECT_FALSE(manager->dbPorch());
    EXPECT_FALSE(manager->koServer());

    registry.server()->m_user = kotest::character(42, 3, "Me");
    EXPECT_EQ(manager->currentUser(), registry.server()->m_user);
    EXPECT_EQ(manager->currentUserId(), 42);
}

TEST(BaseManagerTest, DefaultUserIdFallsBackToTheLastSignedInUser) {
    struct Case {
        std::optional<std::int64_t> signedIn;
        bool console;
        std::optional<std::int64_t> lastLogin;
        std::int64_t expected;
    };
    const Case cases[] = {
        {std::nullopt, false, std::nullopt, 0},  // no console at all
        {std::nullopt, true, std::nullopt, 0},   // no account ever saved
        {std::nullopt, true, 777, 777},
        {0, true, 777, 777},  // a user whose id is 0 counts as nobody
        {42, true, 777, 42},
    };
    for (const auto& c : cases) {
        FakeRegistry registry;
        if (c.signedIn) registry.server()->m_user = kotest::character(*c.signedIn, 3);
        if (c.console) {
            auto console = std::make_shared<kotest::FakeEntranceConsole>();
            console->m_lastLoginUserId = c.lastLogin;
            registry.imp->setEntranceConsole(console);
        }
        EXPECT_EQ(personManagerOf(registry)->defaultUserId(), c.expected);
    }
}

// A manager with state of its own, bound to its queue.
class QueueBoundManager : public ko::BaseManager {
public:
    explicit QueueBoundManager(const std::shared_ptr<ko::BizFacadeImp>& imp)
        : BaseManager(imp, "QueueBoundManager") {}
    void touchOwnState() {
        assertOnManagerQueue();
        ++m_touches;
    }
    int touches() const { return m_touches; }

private:
    int m_touches = 0;
};

TEST(BaseManagerTest, QueueBoundMembersPassOnTheManagerQueue) {
    const auto manager = std::make_shared<QueueBoundManager>(ko::BizFacadeImp::create());
    manager->dispatchSyncManagerQueueWithBlock([&] { manager->touchOwnState(); });
    CountDown done(1);
    manager->dispatchAsyncManagerQueueWithBlock([&] {
        manager->touchOwnState();
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    int touches = 0;
    manager->dispatchSyncManagerQueueWithBlock([&] { touches = manager->touches(); });
    EXPECT_EQ(touches, 2);
}

#ifndef NDEBUG
TEST(BaseManagerTest, AQueueBoundMemberCalledOffTheQueueAbortsInDebugBuilds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            const auto manager = std::make_shared<QueueBoundManager>(ko::BizFacadeImp::create());
            manager->touchOwnState();
        },
        "manager queue");
    // Another manager's queue is not this one's.
    EXPECT_DEATH(
        {
            const auto imp = ko::BizFacadeImp::create();
            const auto manager = std::make_shared<QueueBoundManager>(imp);
            const auto other = std::make_shared<QueueBoundManager>(imp);
            other->dispatchSyncManagerQueueWithBlock([&] { manager->touchOwnState(); });
        },
        "manager queue");
}
#endif

}  // namespace
