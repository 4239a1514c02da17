#include "Biz/Framework/CancelOperationQueue.h"

#include "Biz/Framework/Block_IExceptionHandler.h"
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ko::CancelOperationQueue;
using ko::IBlockObject;

class CancelOperationQueueTest : public ::testing::Test {
protected:
    void TearDown() override { ko::GlobalExceptionHandler::sharedInstance()->setHandler(nullptr); }

    // A block that notes its name (and whether it ran on the task queue) in the trace.
    std::function<void()> note(std::string name) {
        return [this, name] {
            std::lock_guard guard(m_lock);
            m_trace.push_back(name + (m_queue->taskQueue()->isCurrent() ? "" : " (off the queue)"));
        };
    }
    std::vector<std::string> trace() {
        std::lock_guard guard(m_lock);
        return m_trace;
    }
    // Moves the clock on and waits until the task queue has run what came due.
    void advance(ko::Clock::Duration by) {
        m_clock->advance(by);
        m_queue->taskQueue()->sync([] {});
    }

    std::shared_ptr<ko::ManualClock> m_clock = std::make_shared<ko::ManualClock>();
    std::unique_ptr<CancelOperationQueue> m_queue = std::make_unique<CancelOperationQueue>(m_clock);
    std::mutex m_lock;
    std::vector<std::string> m_trace;
};

TEST_F(CancelOperationQueueTest, TheTaskQueueIsItsOwnSerialTaskQueue) {
    CancelOperationQueue other(m_clock);
    EXPECT_EQ(m_queue->taskQueue()->label(), "serialTaskQueue");
    EXPECT_NE(m_queue->taskQueue(), other.taskQueue());
}

TEST_F(CancelOperationQueueTest, DelayedBlocksRunOnTheTaskQueueWhenDueAndLeaveTheList) {
    m_queue->dispatchAfter(1.5, note("late"));
    m_queue->dispatchAfter(0.5, note("early"));
    EXPECT_EQ(m_queue->taskBlocks().size(), 2u);
    advance(500ms - 1ns);
    EXPECT_TRUE(trace().empty());
    advance(1ns);
    EXPECT_EQ(trace(), std::vector<std::string>{"early"});
    advance(1s);
    EXPECT_EQ(trace(), (std::vector<std::string>{"early", "late"}));
    EXPECT_TRUE(m_queue->taskBlocks().empty());
}

TEST_F(CancelOperationQueueTest, ACancelledBlockNeverRunsEvenWhileItsHandleIsKept) {
    std::shared_ptr<IBlockObject> kept = m_queue->dispatchAfter(2.0, note("cancelled"));
    m_queue->dispatchAfter(2.0, note("kept running"));
    m_queue->cancelDispatchBlock(kept);
    advance(5s);
    EXPECT_EQ(trace(), std::vector<std::string>{"kept running"});
    EXPECT_TRUE(kept->block());  // the handle still holds its block; it just is no longer pending
}

TEST_F(CancelOperationQueueTest, CancelAllStopsEveryPendingBlock) {
    m_queue->dispatchAfter(1.0, note("a"));
    m_queue->dispatchAfter(2.0, note("b"));
    auto blocked = std::make_shared<std::promise<void>>();
    m_queue->dispatchAsync([future = blocked->get_future().share()] { future.wait(); });
    m_queue->dispatchAsync(note("queued behind"));
    m_queue->cancelAllDispatchBlock();
    blocked->set_value();  // the blocker may or may not have started by then; nothing behind it runs
    advance(3s);
    EXPECT_TRUE(trace().empty());
    EXPECT_TRUE(m_queue->taskBlocks().empty());
}

TEST_F(CancelOperationQueueTest, AsyncBlocksRunInOrderAndSyncWaitsForItsBlock) {
    for (int i = 0; i < 5; ++i) m_queue->dispatchAsync(note("async " + std::to_string(i)));
    m_queue->dispatchSync(note("sync"));
    EXPECT_EQ(trace(),
              (std::vector<std::string>{"async 0", "async 1", "async 2", "async 3", "async 4", "sync"}));
}

TEST_F(CancelOperationQueueTest, SyncFromTheTaskQueueItselfRunsInPlaceAndLogsInsteadOfHanging) {
    kotest::LogCapture capture;
    m_queue->dispatchSync([this] {
        m_queue->dispatchSync(note("nested"));
        note("outer")();
    });
    EXPECT_EQ(trace(), (std::vector<std::string>{"nested", "outer"}));
    int errors = 0;
    for (const auto& line : capture.lines())
        if (line.level == 3 && line.message.find("serialTaskQueue") != std::string::npos) ++errors;
    EXPECT_EQ(errors, 1);
}

TEST_F(CancelOperationQueueTest, ExecAndClearRunsPendingBlocksNowInOrderAndTheirTimersDoNothing) {
    m_queue->dispatchAfter(3.0, note("first"));
    m_queue->dispatchAfter(1.0, note("second"));
    m_queue->dispatchAfter(2.0, note("third"));
    m_queue->execAndClearAllBlocks();
    EXPECT_EQ(trace(), (std::vector<std::string>{"first (off the queue)", "second (off the queue)",
                                                 "third (off the queue)"}));
    EXPECT_TRUE(m_queue->taskBlocks().empty());
    advance(5s);
    EXPECT_EQ(trace().size(), 3u);
}

TEST_F(CancelOperationQueueTest, AnExceptionInExecAndClearDoesNotRunEarlierBlocksAgainNorLoseLaterOnes) {
    m_queue->dispatchAfter(1.0, note("before"));
    m_queue->dispatchAfter(1.0, [] { throw std::runtime_error("in the middle"); });
    m_queue->dispatchAfter(1.0, note("after"));
    EXPECT_THROW(m_queue->execAndClearAllBlocks(), std::runtime_error);
    EXPECT_EQ(trace(), std::vector<std::string>{"before (off the queue)"});
    ASSERT_EQ(m_queue->taskBlocks().size(), 1u);  // only the one not reached yet

    advance(1s);  // the timers come: only the block still pending runs, at its own time
    EXPECT_EQ(trace(), (std::vector<std::string>{"before (off the queue)", "after"}));
    m_queue->execAndClearAllBlocks();
    EXPECT_EQ(trace().size(), 2u);
}

TEST_F(CancelOperationQueueTest, ABlockRunByExecAndClearMayScheduleOnTheSameQueue) {
    m_queue->dispatchAfter(10.0, [this] { m_queue->dispatchAfter(1.0, note("rescheduled")); });
    m_queue->execAndClearAllBlocks();
    EXPECT_EQ(m_queue->taskBlocks().size(), 1u);
    advance(1s);
    EXPECT_EQ(trace(), std::vector<std::string>{"rescheduled"});
}

TEST_F(CancelOperationQueueTest, AFailingBlockReachesTheGlobalHandlerWrapped) {
    std::vector<ko::Exception> seen;  // written on the task queue, read after it drained
    ko::GlobalExceptionHandler::sharedInstance()->setHandler(
        ko::Block_IExceptionHandler::exceptionHandlerWithBlock(
            [&](const ko::Exception* e) { seen.push_back(*e); }));
    m_queue->dispatchAfter(1.0, [] { throw std::runtime_error("delayed failure"); });
    m_queue->dispatchAfter(1.0, note("still runs"));
    advance(1s);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name(), "BlockOperationException");
    EXPECT_NE(seen[0].reason().find("CancelOperationQueue.cpp, near line: "), std::string::npos);
    EXPECT_EQ(seen[0].innerException()->reason(), "delayed failure");
    EXPECT_EQ(trace(), std::vector<std::string>{"still runs"});
}

TEST_F(CancelOperationQueueTest, NothingRunsOnceTheQueueIsGone) {
    auto capturedAlive = std::make_shared<int>(0);
    std::weak_ptr<int> watch = capturedAlive;
    std::shared_ptr<IBlockObject> handle = m_queue->dispatchAfter(1.0, [capturedAlive] { ++*capturedAlive; });
    capturedAlive.reset();
    m_queue.reset();
    m_clock->advance(2s);
    ASSERT_FALSE(watch.expired());  // the kept handle keeps its block
    EXPECT_EQ(*watch.lock(), 0);
    handle.reset();
    EXPECT_TRUE(watch.expired());
}

TEST_F(CancelOperationQueueTest, OddDelaysRunAtOnce) {
    m_queue->dispatchAfter(-4.0, note("negative"));
    m_queue->dispatchAfter(std::nan(""), note("not a number"));
    m_queue->taskQueue()->sync([] {});
    EXPECT_EQ(trace(), (std::vector<std::string>{"negative", "not a number"}));
}

TEST_F(CancelOperationQueueTest, SchedulingAndCancellingFromManyThreadsLosesNothing) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 50;
    std::atomic<int> ran{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                m_queue->dispatchAsync([&] { ++ran; });
                auto cancelled = m_queue->dispatchAfter(1.0, [&] { ran += 1000; });
                m_queue->cancelDispatchBlock(cancelled);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    advance(2s);
    EXPECT_EQ(ran.load(), kThreads * kPerThread);
    EXPECT_TRUE(m_queue->taskBlocks().empty());
}

}  // namespace
