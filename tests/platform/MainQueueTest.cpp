#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ManualClock.h"
#include "support/Waiters.h"

namespace {

using namespace std::chrono_literals;

TEST(MainQueueTest, TheTestThreadIsTheMainThreadAndTheMainQueueIsCurrentThere) {
    EXPECT_TRUE(ko::MainQueue::isMainThread());
    EXPECT_TRUE(ko::MainQueue::queue()->isCurrent());
    EXPECT_EQ(ko::SerialQueue::current(), ko::MainQueue::queue());
    EXPECT_EQ(ko::SerialQueue::currentLabel(), ko::MainQueue::kLabel);
    bool onMain = true;
    std::thread([&] {
        onMain = ko::MainQueue::isMainThread() || ko::MainQueue::queue()->isCurrent();
    }).join();
    EXPECT_FALSE(onMain);
}

TEST(MainQueueTest, BlocksFromOtherThreadsRunInOrderOnTheThreadThatPumps) {
    constexpr int kBlocks = 200;
    std::vector<int> order;  // touched only on the main thread
    std::atomic<bool> allOnMain{true};
    std::string label;
    std::thread producer([&] {
        for (int i = 0; i < kBlocks; ++i)
            ko::MainQueue::async([&, i] {
                if (!ko::MainQueue::isMainThread()) allOnMain = false;
                label = ko::SerialQueue::currentLabel();
                order.push_back(i);
            });
    });
    EXPECT_TRUE(ko::MainQueue::runUntil([&] { return order.size() == kBlocks; }, kotest::kGenerousTimeout));
    producer.join();
    EXPECT_TRUE(allOnMain.load());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(label, "main");
}

TEST(MainQueueTest, SyncFromAnotherThreadWaitsForThePump) {
    std::atomic<bool> returned{false};
    int value = 0;
    std::thread worker([&] {
        ko::MainQueue::sync([&] { value = 42; });
        returned = true;
    });
    EXPECT_TRUE(ko::MainQueue::runUntil([&] { return returned.load(); }, kotest::kGenerousTimeout));
    worker.join();
    EXPECT_EQ(value, 42);
}

TEST(MainQueueTest, OnTheMainThreadAsyncRunsInPlaceAndSyncRunsInPlaceWithAnError) {
    kotest::LogCapture log;
    std::vector<int> order;
    ko::MainQueue::async([&] { order.push_back(1); });
    ko::MainQueue::sync([&] { order.push_back(2); });
    order.push_back(3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.errorsContaining("\"main\""), 1);
}

TEST(MainQueueTest, RunUntilGivesUpAfterItsTimeoutAndRefusesOtherThreads) {
    kotest::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ko::MainQueue::runUntil([] { return false; }, 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);

    ko::MainQueue::post([] {});
    bool ranOffMain = false;
    std::thread([&] { ranOffMain = ko::MainQueue::runUntil([] { return false; }, 10ms); }).join();
    EXPECT_FALSE(ranOffMain);
    EXPECT_EQ(log.errorsContaining("off the main thread"), 1);
    EXPECT_TRUE(ko::MainQueue::runUntil([] { return false; }, 0ms) == false);
}

TEST(MainQueueTest, DelayedMainBlocksFollowTheDefaultClock) {
    auto clock = std::make_shared<ko::ManualClock>();
    ko::Clock::setDefaultClock(clock);
    bool ran = false;
    ko::MainQueue::after(3s, [&] { ran = true; });
    EXPECT_FALSE(ko::MainQueue::runUntil([&] { return ran; }, 20ms));
    clock->advance(3s);
    EXPECT_TRUE(ko::MainQueue::runUntil([&] { return ran; }, kotest::kGenerousTimeout));
    ko::Clock::setDefaultClock(nullptr);
}

TEST(MainQueueTest, AnInstalledPosterReceivesTheJobsIncludingThoseAlreadyWaiting) {
    std::mutex lock;
    std::deque<std::function<void()>> eventLoop;  // stands in for a UI toolkit's loop
    std::vector<int> order;
    std::thread([&] {
        ko::MainQueue::async([&] { order.push_back(1); });
    }).join();  // waits in the built-in loop
    ko::MainQueue::setPoster([&](std::function<void()> job) {
        std::lock_guard guard(lock);
        eventLoop.push_back(std::move(job));
    });
    std::thread([&] { ko::MainQueue::async([&] { order.push_back(2); }); }).join();
    EXPECT_FALSE(ko::MainQueue::runUntil([&] { return !order.empty(); }, 10ms));  // the built-in loop is idle
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard guard(lock);
            if (eventLoop.empty()) break;
            job = std::move(eventLoop.front());
            eventLoop.pop_front();
        }
        job();
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ko::MainQueue::setPoster({});
    std::thread([&] { ko::MainQueue::async([&] { order.push_back(3); }); }).join();
    EXPECT_TRUE(ko::MainQueue::runUntil([&] { return order.size() == 3; }, kotest::kGenerousTimeout));
}

}  // namespace
