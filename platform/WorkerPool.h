// ko::WorkerPool: the one elastic pool of worker threads that every serial
// queue and operation queue of the process runs on.
//
// Jobs run in FIFO order on whichever worker is free. The pool starts workers
// on demand up to its base count (a few per core). When jobs wait and every
// worker has been inside its current job for longer than the growth interval
// (blocked on a lock, I/O or another queue), a monitor adds one worker per
// interval, up to the cap; extra workers that stay idle for the retire time
// exit. The shared pool lives for the process. Every call is safe from any
// thread.
//
// Thread affinity: any thread; jobs run on the pool's workers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Clock.h"

namespace ko {

class WorkerPool {
public:
    using Job = std::function<void()>;

    struct Limits {
        unsigned baseWorkers;                       // started on demand, never retired
        unsigned maxWorkers;                        // the cap, base included
        std::chrono::milliseconds growthInterval;   // how long all workers must be busy before growth
        std::chrono::milliseconds idleRetireAfter;  // idle time after which an extra worker exits
    };

    struct Stats {
        unsigned workers;      // threads alive
        unsigned idleWorkers;  // of those, waiting for a job
        std::size_t queuedJobs;
    };

    // The process-wide pool (created on first use, never destroyed).
    static WorkerPool& shared();
    // Base: two workers per core, at least four; cap: four times the base, at least 255.
    static Limits defaultLimits();

    explicit WorkerPool(Limits limits);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Only pools whose jobs have all finished may be destroyed; idle workers are
    // told to exit and are waited for.
    ~WorkerPool();

    // Queues a job. An exception escaping it is logged and dropped.
    void post(Job job);
    // Queues a job once `delay` has passed on `clock` (the default clock when
    // null). A private pool must outlive the delays it was given.
    void after(Clock::Duration delay, Job job, std::shared_ptr<Clock> clock = nullptr);

    Limits limits() const;
    // New limits apply to the pool's next decisions; running workers are kept.
    void setLimits(Limits limits);
    Stats stats() const;

private:
    struct Worker;

    void startWorkerLocked();
    void runWorker(std::shared_ptr<Worker> self);
    void runMonitor();
    bool allWorkersStuckLocked(std::chrono::steady_clock::time_point now) const;
    bool isSaturatedLocked() const { return !m_jobs.empty() && m_idle < m_jobs.size(); }

    mutable std::mutex m_lock;
    std::condition_variable m_workAvailable;
    std::condition_variable m_monitorWake;
    std::condition_variable m_workerExited;
    std::deque<Job> m_jobs;
    std::vector<std::shared_ptr<Worker>> m_workers;
    Limits m_limits;
    unsigned m_idle = 0;
    bool m_monitorStarted = false;
    bool m_stopping = false;
    unsigned m_monitorsRunning = 0;
};

}  // namespace ko
