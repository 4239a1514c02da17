#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/SerialQueue.h"
#include "support/Waiters.h"

namespace {

using namespace std::chrono_literals;

int osThreadCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

// Opens the gate when the test leaves, also on a failed assertion, so no
// worker stays blocked.
struct OpenOnExit {
    kotest::Gate& gate;
    ~OpenOnExit() { gate.open(); }
};

TEST(WorkerPoolTest, TenThousandQueuesWithWorkShareABoundedSetOfThreads) {
    const int threadsBefore = osThreadCount();
    constexpr int kQueues = 10'000;
    constexpr int kBlocksEach = 5;
    std::vector<std::shared_ptr<ko::SerialQueue>> queues;
    queues.reserve(kQueues);
    for (int i = 0; i < kQueues; ++i) queues.push_back(ko::SerialQueue::create("record"));
    std::vector<int> perQueue(kQueues, 0);  // each slot touched only on its queue
    kotest::CountDown done(kQueues * kBlocksEach);
    std::atomic<int> peakThreads{0};
    for (int round = 0; round < kBlocksEach; ++round)
        for (int i = 0; i < kQueues; ++i)
            queues[i]->async([&, i] {
                if (++perQueue[i] == kBlocksEach && i % 1000 == 0) {
                    int now = osThreadCount(), seen = peakThreads.load();
                    while (now > seen && !peakThreads.compare_exchange_weak(seen, now)) {
                    }
                }
                done.arrive();
            });
    ASSERT_TRUE(done.waitFor());
    for (auto& queue : queues) queue->sync([] {});  // every block has returned
    for (int n : perQueue) ASSERT_EQ(n, kBlocksEach);
    const auto limits = ko::WorkerPool::shared().limits();
    const int bound = threadsBefore + static_cast<int>(limits.maxWorkers) + 2;  // + monitor, timer
    EXPECT_LE(osThreadCount(), bound);
    EXPECT_LE(peakThreads.load(), bound);
    EXPECT_LT(static_cast<int>(limits.maxWorkers), kQueues / 10);
    EXPECT_LE(ko::WorkerPool::shared().stats().workers, limits.maxWorkers);
}

TEST(WorkerPoolTest, BlockedQueuesMakeThePoolGrowSoAnotherQueueStillRuns) {
    auto& pool = ko::WorkerPool::shared();
    auto limits = pool.limits();
    ASSERT_GE(limits.maxWorkers, 65u);
    limits.idleRetireAfter = 200ms;
    pool.setLimits(limits);

    constexpr int kBlocked = 64;
    kotest::Gate gate;
    OpenOnExit opener{gate};
    kotest::CountDown allBlocked(kBlocked);
    std::vector<std::shared_ptr<ko::SerialQueue>> queues;
    for (int i = 0; i < kBlocked; ++i) {
        queues.push_back(ko::SerialQueue::create("blocked"));
        queues.back()->async([&] {
            allBlocked.arrive();
            gate.wait();
        });
    }
    ASSERT_TRUE(allBlocked.waitFor());
    auto free = ko::SerialQueue::create("free");
    kotest::CountDown ran(1);
    free->async([&] { ran.arrive(); });
    EXPECT_TRUE(ran.waitFor());
    EXPECT_GT(pool.stats().workers, static_cast<unsigned>(kBlocked));

    // Once released, the extra workers retire back to the base count.
    gate.open();
    free->sync([] {});
    for (auto& queue : queues) queue->sync([] {});
    const auto deadline = std::chrono::steady_clock::now() + kotest::kGenerousTimeout;
    while (pool.stats().workers > limits.baseWorkers && std::chrono::steady_clock::now() < deadline) {
        kotest::CountDown tick(1);
        ko::Clock::system()->scheduleAfter(20ms, [&] { tick.arrive(); });
        tick.waitFor();
    }
    EXPECT_LE(pool.stats().workers, limits.baseWorkers);
}

TEST(WorkerPoolTest, ASyncFromAWorkerOntoABusyQueueDoesNotDeadlockThePool) {
    // Every base worker ends up waiting in a sync onto one busy queue; growth
    // lets that queue's blocks run and all of them return.
    auto& pool = ko::WorkerPool::shared();
    const unsigned base = pool.limits().baseWorkers;
    auto target = ko::SerialQueue::create("target");
    kotest::Gate gate;
    OpenOnExit opener{gate};
    kotest::CountDown targetStarted(1);
    target->async([&] {
        targetStarted.arrive();
        gate.wait();
    });
    ASSERT_TRUE(targetStarted.waitFor());
    const int callers = static_cast<int>(base) + 4;
    kotest::CountDown returned(callers);
    std::vector<std::shared_ptr<ko::SerialQueue>> queues;
    for (int i = 0; i < callers; ++i) {
        queues.push_back(ko::SerialQueue::create("caller"));
        queues.back()->async([&] {
            target->sync([] {});
            returned.arrive();
        });
    }
    gate.open();
    EXPECT_TRUE(returned.waitFor());
    target->sync([] {});
    for (auto& queue : queues) queue->sync([] {});
}

TEST(WorkerPoolTest, PostedAndDelayedJobsRunAndExceptionsAreContained) {
    kotest::LogCapture log;
    auto& pool = ko::WorkerPool::shared();
    auto ran = std::make_shared<kotest::CountDown>(2);  // outlives the jobs' last touch
    pool.post([] { throw std::runtime_error("pool-job-failed"); });
    pool.post([ran] { ran->arrive(); });
    pool.after(1ms, [ran] { ran->arrive(); });
    EXPECT_TRUE(ran->waitFor());
    // The failing job may still be logging on another worker when the others are done.
    EXPECT_TRUE(log.waitForErrors("pool-job-failed"));
    EXPECT_EQ(log.errorsContaining("pool-job-failed"), 1);
}

TEST(WorkerPoolTest, APrivatePoolStopsItsIdleWorkersWhenDestroyed) {
    auto pool = std::make_unique<ko::WorkerPool>(ko::WorkerPool::Limits{2, 4, 20ms, 10s});
    kotest::CountDown ran(10);
    for (int i = 0; i < 10; ++i) pool->post([&] { ran.arrive(); });
    ASSERT_TRUE(ran.waitFor());
    EXPECT_LE(pool->stats().workers, 2u);
    pool.reset();  // returns once its workers have exited
}

}  // namespace
