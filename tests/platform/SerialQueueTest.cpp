#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ManualClock.h"
#include "support/Waiters.h"

namespace {

using namespace std::chrono_literals;

TEST(SerialQueueTest, BlocksRunOneAtATimeInSubmissionOrderPerProducer) {
    auto queue = ko::SerialQueue::create("order");
    constexpr int kProducers = 4;
    constexpr int kBlocks = 2000;
    std::vector<std::vector<int>> seen(kProducers);  // touched only on the queue
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    kotest::CountDown done(kProducers * kBlocks);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kBlocks; ++i)
                queue->async([&, p, i] {
                    if (inside.fetch_add(1) != 0) overlapped = true;
                    seen[p].push_back(i);
                    inside.fetch_sub(1);
                    done.arrive();
                });
        });
    for (auto& t : producers) t.join();
    ASSERT_TRUE(done.waitFor());
    queue->sync([] {});  // the last block has returned, not only arrived
    EXPECT_FALSE(overlapped.load());
    for (const auto& s : seen) {
        ASSERT_EQ(s.size(), static_cast<size_t>(kBlocks));
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
    }
}

TEST(SerialQueueTest, DelayedBlocksRunWhenTheInjectedClockReachesThem) {
    auto clock = std::make_shared<ko::ManualClock>();
    auto queue = ko::SerialQueue::create("delays", clock);
    std::vector<std::string> ran;  // touched only on the queue
    queue->after(5s, [&] { ran.push_back("5s"); });
    queue->after(1s, [&] { ran.push_back("1s-a"); });
    queue->after(1s, [&] { ran.push_back("1s-b"); });
    queue->after(0s, [&] { ran.push_back("now"); });
    auto snapshot = [&] {
        std::vector<std::string> copy;
        queue->sync([&] { copy = ran; });  // FIFO: everything posted before has run
        return copy;
    };
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"now"}));
    clock->advance(999ms);
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"now"}));
    clock->advance(1ms);
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"now", "1s-a", "1s-b"}));
    clock->advance(4s);
    EXPECT_EQ(snapshot(), (std::vector<std::string>{"now", "1s-a", "1s-b", "5s"}));
    EXPECT_EQ(queue->clock(), clock);
}

TEST(SerialQueueTest, QueuesWithoutAClockUseTheDefaultClockOfTheMoment) {
    auto queue = ko::SerialQueue::create("default-clock");
    auto clock = std::make_shared<ko::ManualClock>();
    ko::Clock::setDefaultClock(clock);
    kotest::CountDown ran(1);
    queue->after(2s, [&] { ran.arrive(); });
    clock->advance(2s);
    EXPECT_TRUE(ran.waitFor());
    queue->sync([] {});
    ko::Clock::setDefaultClock(nullptr);
}

TEST(SerialQueueTest, AsyncAndSyncOnTheCurrentQueueRunInPlacePostQueuesBehind) {
    kotest::LogCapture log;
    auto queue = ko::SerialQueue::create("reentry");
    std::vector<std::string> order;
    queue->sync([&] {
        order.push_back("outer-begin");
        queue->post([&] { order.push_back("posted"); });
        queue->async([&] { order.push_back("async-inline"); });
        queue->sync([&] { order.push_back("sync-inline"); });
        order.push_back("outer-end");
    });
    queue->sync([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"outer-begin", "async-inline", "sync-inline", "outer-end",
                                               "posted"}));
    EXPECT_EQ(log.errorsContaining("reentry"), 1);  // the re-entrant sync, not the async
}

TEST(SerialQueueTest, IdentityNotLabelDecidesWhichQueueIsCurrent) {
    auto a = ko::SerialQueue::create("message_queue");
    auto b = ko::SerialQueue::create("message_queue");
    kotest::CountDown done(1);
    bool aCurrent = false, bOnA = true, ranInline = true, sameObject = false;
    std::atomic<bool> ran{false};
    std::string label;
    a->async([&] {
        aCurrent = a->isCurrent();
        bOnA = b->isCurrent();
        sameObject = ko::SerialQueue::current() == a;
        label = ko::SerialQueue::currentLabel();
        b->async([&] {
            ran = true;
            done.arrive();
        });
        ranInline = ran && b->isCurrent();  // queued on b, not run on a's thread
    });
    ASSERT_TRUE(done.waitFor());
    a->sync([] {});
    b->sync([] {});
    EXPECT_TRUE(aCurrent);
    EXPECT_FALSE(bOnA);
    EXPECT_TRUE(sameObject);
    EXPECT_EQ(label, "message_queue");
    EXPECT_FALSE(ranInline);
}

TEST(SerialQueueTest, OffAnyQueueNothingIsCurrentAndTheLabelNamesTheThread) {
    std::string label;
    std::shared_ptr<ko::SerialQueue> current;
    bool isCurrent = true;
    auto queue = ko::SerialQueue::create("q");
    std::thread([&] {
        label = ko::SerialQueue::currentLabel();
        current = ko::SerialQueue::current();
        isCurrent = queue->isCurrent();
    }).join();
    EXPECT_EQ(label.rfind("thread ", 0), 0u) << label;
    EXPECT_EQ(current, nullptr);
    EXPECT_FALSE(isCurrent);
}

TEST(SerialQueueTest, SyncReturnsAfterTheBlockAndPassesItsExceptionOn) {
    auto queue = ko::SerialQueue::create("sync");
    // Idle queue: the caller runs the block in place while holding the queue.
    int value = 0;
    queue->sync([&] { value = 1; });
    EXPECT_EQ(value, 1);
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("boom"); }), std::runtime_error);

    // Busy queue: the block is queued behind the running one and the caller waits.
    kotest::Gate gate;
    kotest::CountDown started(1);
    queue->async([&] {
        started.arrive();
        gate.wait();
    });
    ASSERT_TRUE(started.waitFor());
    std::thread opener([&] { gate.open(); });
    queue->sync([&] { value = 2; });
    EXPECT_EQ(value, 2);
    opener.join();
    gate.open();
    queue->async([] { throw std::logic_error("first"); });
    EXPECT_THROW(queue->sync([] { throw std::runtime_error("second"); }), std::runtime_error);
    // The queue keeps running after blocks threw.
    queue->sync([&] { value = 3; });
    EXPECT_EQ(value, 3);
}

TEST(SerialQueueTest, SyncIntoAQueueHeldFurtherUpTheThreadRunsInPlaceInsteadOfHanging) {
    kotest::LogCapture log;
    auto a = ko::SerialQueue::create("outer-a");
    auto b = ko::SerialQueue::create("inner-b");
    std::vector<std::string> order;
    a->sync([&] {
        b->sync([&] {
            EXPECT_TRUE(b->isCurrent());
            a->sync([&] { order.push_back("a-again"); });
            order.push_back("b");
        });
        EXPECT_TRUE(a->isCurrent());
        order.push_back("a");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"a-again", "b", "a"}));
    EXPECT_EQ(log.errorsContaining("outer-a"), 1);
}

TEST(SerialQueueTest, BlocksSubmittedWhileASyncCallerHoldsTheQueueRunAfterIt) {
    auto queue = ko::SerialQueue::create("held");
    std::vector<int> order;
    kotest::CountDown posted(1);
    kotest::CountDown done(1);
    queue->sync([&] {
        std::thread other([&] {
            queue->async([&] {
                order.push_back(2);
                done.arrive();
            });
            posted.arrive();
        });
        EXPECT_TRUE(posted.waitFor());
        other.join();
        order.push_back(1);
    });
    ASSERT_TRUE(done.waitFor());
    queue->sync([] {});
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(SerialQueueTest, DestroyingAQueueDropsPendingAndDelayedWorkWithoutRunningIt) {
    auto clock = std::make_shared<ko::ManualClock>();
    auto queue = ko::SerialQueue::create("doomed", clock);
    // Shared with the running block, which outlives the queue it runs on.
    auto gate = std::make_shared<kotest::Gate>();
    auto started = std::make_shared<kotest::CountDown>(1);
    std::atomic<int> ranAfter{0};
    queue->async([gate, started] {
        started->arrive();
        gate->wait();
    });
    ASSERT_TRUE(started->waitFor());
    auto capture = std::make_shared<int>(0);
    std::weak_ptr<int> captureAlive = capture;
    for (int i = 0; i < 100; ++i) queue->async([&, capture] { ++ranAfter; });
    queue->after(1s, [&, capture] { ++ranAfter; });
    capture.reset();
    EXPECT_EQ(clock->pendingTimerCount(), 1u);

    queue.reset();
    EXPECT_TRUE(captureAlive.expired());  // pending and delayed captures went with the queue
    EXPECT_EQ(clock->pendingTimerCount(), 0u);
    gate->open();
    clock->advance(2s);

    // A fresh queue drains after the old queue's worker is free again.
    auto other = ko::SerialQueue::create("after");
    other->sync([] {});
    kotest::CountDown later(1);
    other->async([&] { later.arrive(); });
    ASSERT_TRUE(later.waitFor());
    EXPECT_EQ(ranAfter.load(), 0);
}

TEST(SerialQueueTest, AQueueReleasedFromItsOwnBlockRunsNothingFurther) {
    auto queue = ko::SerialQueue::create("self-release");
    std::weak_ptr<ko::SerialQueue> weak = queue;
    auto gate = std::make_shared<kotest::Gate>();
    auto released = std::make_shared<kotest::CountDown>(1);
    auto ranAfter = std::make_shared<std::atomic<int>>(0);
    queue->async([gate, released, keep = queue]() mutable {
        gate->wait();
        keep.reset();  // the last owner goes away while the block runs
        released->arrive();
    });
    queue->async([ranAfter] { ++*ranAfter; });
    queue.reset();
    gate->open();
    ASSERT_TRUE(released->waitFor());
    EXPECT_TRUE(weak.expired());
    auto probe = ko::SerialQueue::create("probe");
    probe->sync([] {});
    EXPECT_EQ(ranAfter->load(), 0);
}

TEST(SerialQueueTest, ExceptionsFromAsyncBlocksAreLoggedAndTheQueueGoesOn) {
    kotest::LogCapture log;
    auto queue = ko::SerialQueue::create("thrower");
    queue->async([] { throw std::runtime_error("kaboom"); });
    int after = 0;
    queue->sync([&] { after = 1; });
    EXPECT_EQ(after, 1);
    EXPECT_EQ(log.errorsContaining("kaboom"), 1);
    EXPECT_EQ(log.errorsContaining("thrower"), 1);
}

}  // namespace
