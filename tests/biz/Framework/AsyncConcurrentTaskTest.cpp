#include "Biz/Framework/AsyncConcurrentTask.h"

#include "Biz/Framework/Block_IExceptionHandler.h"
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ko::AsyncConcurrentTask;
using ko::RunnableTask;

class AsyncConcurrentTaskTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Job blocks note into this fixture: let every scheduled step end first.
        if (m_pool) settle();
        ko::GlobalExceptionHandler::sharedInstance()->setHandler(nullptr);
    }

    // Adds a job whose block records its info as started.
    std::shared_ptr<RunnableTask> add(const std::string& info) {
        auto task = m_pool->createRunnableTask();
        m_pool->addTask(
            task, [this, info] { noteStarted(info); }, info);
        m_jobs[info] = task;
        return task;
    }
    void noteStarted(const std::string& info) {
        std::lock_guard guard(m_lock);
        m_started.push_back(info);
    }
    std::vector<std::string> started() {
        std::lock_guard guard(m_lock);
        return m_started;
    }
    // Lets the private queue run everything that is due, including the steps
    // that a tick or a finish schedule behind themselves.
    void settle() {
        for (int i = 0; i < 3; ++i) m_pool->queue()->sync([] {});
    }
    void advance(ko::Clock::Duration by) {
        m_clock->advance(by);
        settle();
    }
    void finish(const std::string& info) {
        m_pool->finishRunnableTask(m_jobs.at(info));
        settle();
    }

    std::shared_ptr<ko::ManualClock> m_clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<AsyncConcurrentTask> m_pool = AsyncConcurrentTask::create(5, m_clock);
    std::map<std::string, std::shared_ptr<RunnableTask>> m_jobs;
    std::mutex m_lock;
    std::vector<std::string> m_started;
};

TEST_F(AsyncConcurrentTaskTest, AtMostTheLimitRunAndWaitingJobsStartOneByOneAsSlotsFree) {
    kotest::LogCapture log;
    for (const char* info : {"a", "b", "c", "d", "e", "f", "g"}) add(info);
    settle();
    EXPECT_EQ(started(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(m_pool->concurrentCount(), 5);

    finish("c");
    EXPECT_EQ(started().size(), 6u);
    EXPECT_EQ(started().back(), "f");
    EXPECT_EQ(m_pool->concurrentCount(), 5);

    finish("a");
    EXPECT_EQ(started().back(), "g");
    EXPECT_EQ(m_pool->concurrentCount(), 5);

    for (const char* info : {"b", "d", "e", "f", "g"}) finish(info);
    EXPECT_EQ(started().size(), 7u);  // nobody ran twice
    EXPECT_EQ(m_pool->concurrentCount(), 0);
    EXPECT_TRUE(m_pool->requestTask().empty());

    const auto lines = log.lines();
    const auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.message == text; });
    };
    EXPECT_TRUE(has("begin download head Task:a, concurrentCount ++,count=1"));
    EXPECT_TRUE(has("begin download head Task:e, concurrentCount ++,count=5"));
    EXPECT_TRUE(has("finish download head Task:c, concurrentCount --,count=4"));
}

TEST_F(AsyncConcurrentTaskTest, JobBlocksRunOnThePrivateQueue) {
    std::atomic<bool> onQueue{false};
    auto task = m_pool->createRunnableTask();
    m_pool->addTask(
        task, [&] { onQueue = m_pool->queue()->isCurrent(); }, "x");
    settle();
    EXPECT_TRUE(onQueue);
    EXPECT_EQ(m_pool->queue()->label(), "AsyncConcurrentTask");
}

TEST_F(AsyncConcurrentTaskTest, FinishingADroppedJobLeavesTheCountUnchanged) {
    kotest::LogCapture log;
    add("slow");
    add("quick");
    settle();
    advance(30s);  // exactly 30 s is not yet over the time-out
    EXPECT_EQ(m_pool->concurrentCount(), 2);
    finish("quick");
    advance(1s);
    EXPECT_TRUE(m_pool->requestTask().empty());
    EXPECT_EQ(m_pool->concurrentCount(), 0);

    m_pool->finishRunnableTask(m_jobs.at("slow"));  // the owner's late completion
    settle();
    EXPECT_EQ(m_pool->concurrentCount(), 0);
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) {
        return l.message == "timeout &remove download head Task:slow, concurrentCount --,count=0";
    }));
}

// A job that waited longer than the time-out for its slot still gets the full
// time-out once it runs; a job's age in the line does not count against it.
TEST_F(AsyncConcurrentTaskTest, TheTimeOutCountsFromTheStartOfTheRunNotFromCreation) {
    m_pool = AsyncConcurrentTask::create(1, m_clock);
    add("first");
    add("second");
    add("third");
    settle();
    advance(29s);
    finish("first");
    advance(29s);
    finish("second");  // "third" waited 58 s and starts now
    ASSERT_EQ(started().back(), "third");

    advance(29s);
    EXPECT_EQ(m_pool->requestTask().size(), 1u) << "a job that just got its slot must not be dropped";
    EXPECT_EQ(m_pool->concurrentCount(), 1);
    advance(2s);
    EXPECT_TRUE(m_pool->requestTask().empty());
    EXPECT_EQ(m_pool->concurrentCount(), 0);
}

TEST_F(AsyncConcurrentTaskTest, WaitingJobsNeverTimeOut) {
    m_pool = AsyncConcurrentTask::create(1, m_clock);
    add("runs");
    add("waits");
    settle();
    advance(31s);  // "runs" is dropped; "waits" starts at that tick
    EXPECT_EQ(started(), (std::vector<std::string>{"runs", "waits"}));
    EXPECT_EQ(m_pool->concurrentCount(), 1);
    EXPECT_EQ(m_pool->requestTask().size(), 1u);
}

TEST_F(AsyncConcurrentTaskTest, DuplicateInfoIsFoundWhileWaitingAndRunningButNotAfterFinishing) {
    m_pool = AsyncConcurrentTask::create(1, m_clock);
    add("running");
    add("waiting");
    settle();
    EXPECT_TRUE(m_pool->isDuplicateInfo("running"));
    EXPECT_TRUE(m_pool->isDuplicateInfo("waiting"));
    EXPECT_FALSE(m_pool->isDuplicateInfo("other"));
    finish("running");
    EXPECT_FALSE(m_pool->isDuplicateInfo("running"));
    EXPECT_TRUE(m_pool->isDuplicateInfo("waiting"));
}

TEST_F(AsyncConcurrentTaskTest, TheTimerStopsAtTheFirstTickWithoutJobsAndANewJobStartsIt) {
    EXPECT_FALSE(m_pool->hasTimer());
    add("one");
    settle();
    EXPECT_TRUE(m_pool->hasTimer());
    EXPECT_EQ(m_clock->pendingTimerCount(), 1u);
    advance(3s);  // ticks with a job keep the timer
    EXPECT_TRUE(m_pool->hasTimer());

    finish("one");
    EXPECT_TRUE(m_pool->hasTimer());
    advance(1s);
    EXPECT_FALSE(m_pool->hasTimer());
    EXPECT_EQ(m_clock->pendingTimerCount(), 0u);

    add("two");
    EXPECT_TRUE(m_pool->hasTimer());
    EXPECT_EQ(m_clock->pendingTimerCount(), 1u);
}

TEST_F(AsyncConcurrentTaskTest, ATickStartsJobsThatAStepMissed) {
    m_pool = AsyncConcurrentTask::create(1, m_clock);
    add("a");
    add("b");
    settle();
    // The owner ends "a" without telling the pool, then the time-out frees the
    // slot: the tick that drops "a" also starts "b".
    advance(31s);
    EXPECT_EQ(started(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(AsyncConcurrentTaskTest, AThrowingJobIsReportedAndTheOthersStillStart) {
    std::vector<ko::Exception> seen;
    std::mutex seenLock;
    ko::GlobalExceptionHandler::sharedInstance()->setHandler(
        ko::Block_IExceptionHandler::exceptionHandlerWithBlock([&](const ko::Exception* e) {
            std::lock_guard guard(seenLock);
            seen.push_back(*e);
        }));
    auto bad = m_pool->createRunnableTask();
    m_pool->addTask(
        bad, [] { throw std::runtime_error("cannot start"); }, "bad");
    add("good");
    settle();
    EXPECT_EQ(started(), std::vector<std::string>{"good"});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name(), "BlockOperationException");
    ASSERT_NE(seen[0].innerException(), nullptr);
    EXPECT_EQ(seen[0].innerException()->reason(), "cannot start");
    // The failed job holds its slot until the time-out frees it.
    EXPECT_EQ(m_pool->concurrentCount(), 2);
    advance(31s);
    EXPECT_EQ(m_pool->concurrentCount(), 0);
}

TEST_F(AsyncConcurrentTaskTest, AJobMayFinishInsideItsOwnBlock) {
    m_pool = AsyncConcurrentTask::create(1, m_clock);
    for (int i = 0; i < 3; ++i) {
        auto task = m_pool->createRunnableTask();
        std::weak_ptr<RunnableTask> weakTask = task;
        m_pool->addTask(
            task,
            [this, weakTask, i] {
                noteStarted(std::to_string(i));
                m_pool->finishRunnableTask(weakTask.lock());
            },
            std::to_string(i));
    }
    settle();
    EXPECT_EQ(started(), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(m_pool->concurrentCount(), 0);
}

TEST_F(AsyncConcurrentTaskTest, AddingAListedJobAgainChangesNothing) {
    auto task = add("once");
    m_pool->addTask(
        task, [] {}, "again");
    settle();
    EXPECT_EQ(m_pool->requestTask().size(), 1u);
    EXPECT_EQ(task->info(), "once");
    finish("once");
    EXPECT_EQ(m_pool->concurrentCount(), 0);
}

TEST_F(AsyncConcurrentTaskTest, StepsAndTicksAfterThePoolIsGoneDoNothing) {
    add("a");
    settle();
    const auto queue = m_pool->queue();
    std::weak_ptr<AsyncConcurrentTask> weakPool = m_pool;
    // Hold the pool's queue so the step below cannot start (and briefly hold
    // the pool) before the pool is released.
    auto gate = std::make_shared<kotest::Gate>();
    auto holding = std::make_shared<kotest::CountDown>(1);
    queue->async([gate, holding] {
        holding->arrive();
        gate->wait();
    });
    ASSERT_TRUE(holding->waitFor());
    m_pool->doTask();  // a step the pool will not live to run
    m_pool.reset();
    EXPECT_TRUE(weakPool.expired());
    EXPECT_EQ(m_clock->pendingTimerCount(), 0u) << "the supervision timer goes with the pool";
    gate->open();
    m_clock->advance(5s);
    queue->sync([] {});
    EXPECT_EQ(started(), std::vector<std::string>{"a"});
}

TEST_F(AsyncConcurrentTaskTest, ALimitOfZeroActsAsOne) {
    kotest::LogCapture log;
    m_pool = AsyncConcurrentTask::create(0, m_clock);
    EXPECT_EQ(m_pool->maxConcurrentCount(), 1);
    EXPECT_EQ(log.errorsContaining("limit of at least 1"), 1);
    add("a");
    settle();
    EXPECT_EQ(started(), std::vector<std::string>{"a"});
}

TEST_F(AsyncConcurrentTaskTest, JobsAddedAndFinishedFromManyThreadsEachRunOnce) {
    constexpr int kThreads = 4;
    constexpr int kJobsPerThread = 60;
    m_pool = AsyncConcurrentTask::create(3, m_clock);
    std::atomic<int> runs{0};
    std::atomic<int> peak{0};
    std::atomic<int> inFlight{0};
    kotest::CountDown allDone(kThreads * kJobsPerThread);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int j = 0; j < kJobsPerThread; ++j) {
                auto task = m_pool->createRunnableTask();
                std::weak_ptr<RunnableTask> weakTask = task;
                std::weak_ptr<AsyncConcurrentTask> weakPool = m_pool;
                m_pool->addTask(
                    task,
                    [&, weakTask, weakPool] {
                        ++runs;
                        const int now = ++inFlight;
                        int seen = peak.load();
                        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                        }
                        // The work completes elsewhere, as downloads do.
                        std::thread([&, weakTask, weakPool] {
                            --inFlight;
                            if (auto pool = weakPool.lock()) pool->finishRunnableTask(weakTask.lock());
                            allDone.arrive();
                        }).detach();
                    },
                    std::to_string(t) + "/" + std::to_string(j));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(allDone.waitFor());
    settle();
    EXPECT_EQ(runs.load(), kThreads * kJobsPerThread);
    EXPECT_LE(peak.load(), 3);
    EXPECT_EQ(m_pool->concurrentCount(), 0);
    EXPECT_TRUE(m_pool->requestTask().empty());
}

}  // namespace
