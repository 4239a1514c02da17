// ko::RunnableTask: one job of an AsyncConcurrentTask.
//
// A job carries the block that starts some asynchronous work, an info text by
// which its owner recognises duplicates, a running flag and its time-out. The
// time-out (30 s) counts from the moment the job starts running, not from its
// creation: a job that waited a long time for a free slot still gets its full
// time to work once it runs. A job that never ran never times out.
//
// Thread affinity: every member is safe from any thread; run() calls the
// block on the calling thread, without any lock held.
#pragma once

#include "platform/Clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace ko {

class RunnableTask {
public:
    using Block = std::function<void()>;

    static constexpr Clock::Duration kDefaultTimeout = std::chrono::seconds(30);

    // Not running, info empty, created now on `clock` (none: the default clock).
    explicit RunnableTask(Block block = {}, std::shared_ptr<Clock> clock = nullptr);
    RunnableTask(const RunnableTask&) = delete;
    RunnableTask& operator=(const RunnableTask&) = delete;

    // Marks the job running (recording the start) and calls its block on the
    // calling thread. An exception from the block reaches the caller.
    void run();
    bool isRunning() const;
    // True once the job has been running for longer than timeout().
    bool isTimeout() const;

    std::string info() const;
    void setInfo(std::string info);
    Block runnableBlock() const;
    void setRunnableBlock(Block block);

    Clock::Duration timeout() const { return kDefaultTimeout; }
    Clock::TimePoint createdTime() const { return m_createdTime; }
    // When the job started running; none before.
    std::optional<Clock::TimePoint> startedTime() const;

private:
    friend class AsyncConcurrentTask;
    // The first half of run(): marks the job running and hands back its block.
    Block begin();

    const std::shared_ptr<Clock> m_clock;
    const Clock::TimePoint m_createdTime;
    mutable std::mutex m_lock;  // guards the fields below
    Block m_block;
    std::string m_info;
    std::optional<Clock::TimePoint> m_startedTime;
};

}  // namespace ko
