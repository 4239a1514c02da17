// ko::AsyncConcurrentTask: a bounded pool of asynchronous jobs.
//
// Jobs are kept in the order they were added. At most maxConcurrentCount() of
// them run at a time; a job "runs" from the moment its block is called (the
// block only starts the asynchronous work and returns) until its owner calls
// finishRunnableTask() or the supervision drops it. The owner calls
// finishRunnableTask() exactly once per job, whatever the outcome; a job whose
// owner never does keeps its slot until its time-out (30 s from the start of
// its run) drops it. isDuplicateInfo() lets the owner skip work that is
// already queued or running.
//
// Supervision: while jobs exist, a 1-second repeating timer on the injected
// clock drops timed-out jobs and schedules a start step; at the first tick that
// finds the list empty the timer stops, and the next added job starts a new one.
//
//   addTask ──► queued ──start step──► running ──finishRunnableTask──► gone
//                                         └──── 30 s after start, tick ──► gone
//
// Start steps and ticks run one at a time on the pool's private serial queue,
// as guarded runs with the global exception handler; they hold the pool weakly
// and do nothing once it is gone.
//
// Thread affinity: every public member is safe from any thread; job blocks run
// on the private queue, without any lock of the pool held.
#pragma once

#include "Biz/Framework/RunnableTask.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class AsyncConcurrentTask : public std::enable_shared_from_this<AsyncConcurrentTask> {
    struct PassKey {};

public:
    static constexpr const char* kQueueLabel = "AsyncConcurrentTask";
    static constexpr Clock::Duration kTickInterval = std::chrono::seconds(1);

    // A pool running at most `maxConcurrentCount` jobs at a time (0 is taken as
    // 1 and logged); `clock` times the jobs and the supervision (none: the
    // default clock).
    static std::shared_ptr<AsyncConcurrentTask> create(std::uint64_t maxConcurrentCount,
                                                       std::shared_ptr<Clock> clock = nullptr);

    AsyncConcurrentTask(PassKey, std::uint64_t maxConcurrentCount, std::shared_ptr<Clock> clock);
    ~AsyncConcurrentTask();
    AsyncConcurrentTask(const AsyncConcurrentTask&) = delete;
    AsyncConcurrentTask& operator=(const AsyncConcurrentTask&) = delete;

    // A new job without a block, on this pool's clock.
    std::shared_ptr<RunnableTask> createRunnableTask() const;
    // Gives the job its block and info, appends it, starts the supervision
    // timer when none runs and schedules a start step; answers the job. A job
    // already in the list is left as it is.
    std::shared_ptr<RunnableTask> addTask(std::shared_ptr<RunnableTask> task, RunnableTask::Block block,
                                          std::string info);
    // Whether a queued or running job has this info text.
    bool isDuplicateInfo(std::string_view info) const;
    // Ends a job: frees its slot and schedules a start step. A job that is no
    // longer in the list (dropped after its time-out) changes nothing.
    void finishRunnableTask(const std::shared_ptr<RunnableTask>& task);
    // Schedules a start step on the private queue.
    void doTask();

    // Supervision (see above); each is safe to call at any time.
    void startTimer();
    void stopTimer();
    // Drops every running job whose time-out has passed, freeing its slot.
    void removeTimeoutTask();

    // Jobs started and not yet finished or dropped.
    std::int64_t concurrentCount() const;
    std::int64_t maxConcurrentCount() const { return m_maxConcurrentCount; }
    // Queued and running jobs, in the order they were added.
    std::vector<std::shared_ptr<RunnableTask>> requestTask() const;
    // Whether the supervision timer exists.
    bool hasTimer() const;
    const std::shared_ptr<SerialQueue>& queue() const { return m_queue; }

private:
    // The start step: marks jobs running up to the limit, then calls their blocks.
    void startStep();
    // One supervision tick of the timer of `generation`, on the private queue.
    void tick(std::uint64_t generation);
    // Arms the next timer firing at `deadline`; with m_lock held.
    void scheduleTickLocked(Clock::TimePoint deadline);
    void stopTimerLocked();

    const std::int64_t m_maxConcurrentCount;
    const std::shared_ptr<Clock> m_clock;
    const std::shared_ptr<SerialQueue> m_queue;

    mutable std::mutex m_lock;  // the list lock: guards every field below
    std::vector<std::shared_ptr<RunnableTask>> m_requestTask;
    std::int64_t m_concurrentCount = 0;
    bool m_hasTimer = false;
    Clock::TimerId m_timerId = 0;         // the next firing armed on the clock; 0 when none
    std::uint64_t m_timerGeneration = 0;  // firings and ticks of an older timer are ignored
};

}  // namespace ko
