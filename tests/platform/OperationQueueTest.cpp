#include "platform/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/SerialQueue.h"
#include "support/Waiters.h"

namespace {

using namespace std::chrono_literals;

struct OpenOnExit {
    kotest::Gate& gate;
    ~OpenOnExit() { gate.open(); }
};

TEST(OperationQueueTest, NeverRunsMoreThanTheBoundAndRunsEverythingInTheEnd) {
    ko::OperationQueue queue("bounded", 3);
    EXPECT_EQ(queue.name(), "bounded");
    constexpr int kOps = 24;
    kotest::Gate gate;
    OpenOnExit opener{gate};
    kotest::CountDown firstThree(3);
    std::atomic<int> running{0}, peak{0}, finished{0};
    for (int i = 0; i < kOps; ++i)
        queue.addOperation([&] {
            const int now = ++running;
            int seen = peak.load();
            while (now > seen && !peak.compare_exchange_weak(seen, now)) {
            }
            firstThree.arrive();
            gate.wait();
            --running;
            ++finished;
        });
    ASSERT_TRUE(firstThree.waitFor());
    EXPECT_EQ(queue.operationCount(), static_cast<size_t>(kOps));
    EXPECT_EQ(running.load(), 3);
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(finished.load(), kOps);
    EXPECT_EQ(peak.load(), 3);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueueTest, CancelledWaitingOperationsNeverRunAndReleaseTheirBlocks) {
    ko::OperationQueue queue("cancel", 1);
    kotest::Gate gate;
    OpenOnExit opener{gate};
    kotest::CountDown firstStarted(1);
    std::atomic<int> ranLater{0};
    auto first = queue.addOperation([&] {
        firstStarted.arrive();
        gate.wait();
    });
    ASSERT_TRUE(firstStarted.waitFor());
    auto capture = std::make_shared<int>(0);
    std::weak_ptr<int> captureAlive = capture;
    std::vector<std::shared_ptr<ko::Operation>> waiting;
    for (int i = 0; i < 4; ++i) waiting.push_back(queue.addOperation([&, capture] { ++ranLater; }));
    capture.reset();
    EXPECT_EQ(queue.operationCount(), 5u);

    waiting[1]->cancel();
    EXPECT_TRUE(waiting[1]->isCancelled());
    EXPECT_TRUE(waiting[1]->isFinished());
    EXPECT_EQ(queue.operationCount(), 4u);

    queue.cancelAllOperations();
    EXPECT_TRUE(captureAlive.expired());
    EXPECT_EQ(queue.operationCount(), 1u);
    EXPECT_TRUE(first->isExecuting());
    EXPECT_TRUE(first->isCancelled());  // flagged, not interrupted
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ranLater.load(), 0);
    EXPECT_EQ(first->state(), ko::Operation::State::Finished);
    for (const auto& op : waiting) EXPECT_EQ(op->state(), ko::Operation::State::Cancelled);

    // The queue still takes new work.
    kotest::CountDown ran(1);
    queue.addOperation([&] { ran.arrive(); });
    EXPECT_TRUE(ran.waitFor());
    queue.waitUntilAllOperationsAreFinished();
}

TEST(OperationQueueTest, WaitUntilAllFinishedWaitsForEveryOperation) {
    ko::OperationQueue queue;
    EXPECT_EQ(queue.maxConcurrent(), 20);
    constexpr int kOps = 200;
    std::atomic<int> done{0};
    for (int i = 0; i < kOps; ++i)
        queue.addOperation([&] {
            auto q = ko::SerialQueue::create("inner");
            q->sync([] {});
            ++done;
        });
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), kOps);
    queue.waitUntilAllOperationsAreFinished();  // nothing left: returns at once
}

TEST(OperationQueueTest, RaisingTheBoundStartsWaitingOperations) {
    ko::OperationQueue queue("raise", 1);
    kotest::Gate gate;
    OpenOnExit opener{gate};
    kotest::CountDown bothRunning(2);
    for (int i = 0; i < 2; ++i)
        queue.addOperation([&] {
            bothRunning.arrive();
            gate.wait();
        });
    EXPECT_FALSE(bothRunning.waitFor(50ms));
    queue.setMaxConcurrent(2);
    EXPECT_TRUE(bothRunning.waitFor());
    queue.setMaxConcurrent(0);
    EXPECT_EQ(queue.maxConcurrent(), 1);
    gate.open();
    queue.waitUntilAllOperationsAreFinished();
}

TEST(OperationQueueTest, AnOperationSeesItsQueueNameAndCannotWaitForItself) {
    kotest::LogCapture log;
    ko::OperationQueue queue("defaultExecutionHelperQueue", 20);
    std::string label;
    kotest::CountDown done(1);
    queue.addOperation([&] {
        label = ko::SerialQueue::currentLabel();
        queue.waitUntilAllOperationsAreFinished();
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(label, "defaultExecutionHelperQueue");
    EXPECT_EQ(log.errorsContaining("would wait for itself"), 1);
}

TEST(OperationQueueTest, DestroyingTheQueueCancelsWaitingOperations) {
    std::atomic<int> ranLater{0};
    kotest::Gate gate;
    OpenOnExit opener{gate};
    kotest::CountDown started(1);
    std::shared_ptr<ko::Operation> running, waitingOp;
    {
        ko::OperationQueue queue("short-lived", 1);
        running = queue.addOperation([&] {
            started.arrive();
            gate.wait();
        });
        waitingOp = queue.addOperation([&] { ++ranLater; });
        ASSERT_TRUE(started.waitFor());
    }
    EXPECT_EQ(waitingOp->state(), ko::Operation::State::Cancelled);
    waitingOp->cancel();  // the queue is gone: harmless
    gate.open();
    const auto deadline = std::chrono::steady_clock::now() + kotest::kGenerousTimeout;
    while (!running->isFinished() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_TRUE(running->isFinished());
    EXPECT_EQ(ranLater.load(), 0);
}

}  // namespace
