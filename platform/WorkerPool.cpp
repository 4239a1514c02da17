// The elastic pool under every queue. Workers take jobs from one FIFO guarded
// by one mutex; a job is typically "drain serial queue Q for a while", so the
// pool sees one job per busy queue, not one per block.
//
// Growth: a worker records when it entered its current job. The monitor thread
// sleeps until jobs wait with no idle worker to take them; it then checks once
// per growth interval and adds a worker when every worker has been inside its
// job for at least the interval. Blocked workers (a sync onto another queue, a
// latch, I/O) therefore never starve the queues behind them for longer than a
// few intervals, and short jobs on a busy pool cause no growth.
//
// Shrinking: a worker above the base count that waits idle for the retire time
// exits. Threads are detached; the shared pool is never destroyed, so they may
// outlive main() safely.
#include "platform/WorkerPool.h"
#include "platform/CrashSignals.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "platform/PlatformLog.h"

namespace ko {

struct WorkerPool::Worker {
    // steady_clock ticks when the current job started; 0 while idle.
    std::atomic<std::chrono::steady_clock::rep> busySince{0};
};

namespace {

constexpr const char* kWorkerPoolTag = "WorkerPool";

void runGuarded(const WorkerPool::Job& job) {
    try {
        job();
    } catch (const std::exception& e) {
        PlatformLog::error(kWorkerPoolTag, std::string("a job threw: ") + e.what());
    } catch (...) {
        PlatformLog::error(kWorkerPoolTag, "a job threw a non-standard exception");
    }
}

}  // namespace

WorkerPool& WorkerPool::shared() {
    static auto* pool = new WorkerPool(defaultLimits());
    return *pool;
}

WorkerPool::Limits WorkerPool::defaultLimits() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned base = std::max(4u, 2 * cores);
    return Limits{base, std::max(255u, 4 * base), std::chrono::milliseconds(20), std::chrono::seconds(10)};
}

WorkerPool::WorkerPool(Limits limits) : m_limits(limits) {
    if (m_limits.baseWorkers == 0) m_limits.baseWorkers = 1;
    m_limits.maxWorkers = std::max(m_limits.maxWorkers, m_limits.baseWorkers);
}

WorkerPool::~WorkerPool() {
    std::unique_lock lock(m_lock);
    m_stopping = true;
    m_workAvailable.notify_all();
    m_monitorWake.notify_all();
    m_workerExited.wait(lock, [this] { return m_workers.empty() && m_monitorsRunning == 0; });
}

void WorkerPool::post(Job job) {
    std::unique_lock lock(m_lock);
    m_jobs.push_back(std::move(job));
    if (m_idle >= m_jobs.size()) {
        lock.unlock();
        m_workAvailable.notify_one();
        return;
    }
    if (m_workers.size() < m_limits.baseWorkers) {
        startWorkerLocked();
        return;
    }
    if (!m_monitorStarted) {
        try {
            ++m_monitorsRunning;
            std::thread([this] { runMonitor(); }).detach();
            m_monitorStarted = true;
        } catch (const std::system_error& e) {
            --m_monitorsRunning;
            PlatformLog::error(kWorkerPoolTag, std::string("cannot start the pool monitor: ") + e.what());
        }
    }
    lock.unlock();
    m_monitorWake.notify_one();
}

void WorkerPool::after(Clock::Duration delay, Job job, std::shared_ptr<Clock> clock) {
    if (delay <= Clock::Duration::zero()) {
        post(std::move(job));
        return;
    }
    if (!clock) clock = Clock::defaultClock();
    clock->scheduleAfter(delay, [this, job = std::move(job)]() mutable { post(std::move(job)); });
}

void WorkerPool::startWorkerLocked() {
    auto worker = std::make_shared<Worker>();
    try {
        std::thread([this, worker] { runWorker(worker); }).detach();
        m_workers.push_back(std::move(worker));
    } catch (const std::system_error& e) {
        // The job stays queued for the workers that exist (or the next start).
        PlatformLog::error(kWorkerPoolTag, std::string("cannot start a worker: ") + e.what());
    }
}

void WorkerPool::runWorker(std::shared_ptr<Worker> self) {
    pthread_setname_np(pthread_self(), "ko-worker");
    CrashSignals::installAltStackForThisThread();
    std::unique_lock lock(m_lock);
    for (;;) {
        if (!m_jobs.empty()) {
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            self->busySince.store(std::chrono::steady_clock::now().time_since_epoch().count());
            lock.unlock();
            runGuarded(job);
            job = nullptr;  // captures go on this thread, outside the lock
            self->busySince.store(0);
            lock.lock();
            continue;
        }
        if (m_stopping) break;
        ++m_idle;
        const bool woken = m_workAvailable.wait_for(lock, m_limits.idleRetireAfter,
                                                    [this] { return !m_jobs.empty() || m_stopping; });
        --m_idle;
        if (!woken && m_workers.size() > m_limits.baseWorkers) break;
    }
    std::erase(m_workers, self);
    m_workerExited.notify_all();
}

bool WorkerPool::allWorkersStuckLocked(std::chrono::steady_clock::time_point now) const {
    if (m_workers.empty()) return false;
    const auto threshold = (now - m_limits.growthInterval).time_since_epoch().count();
    for (const auto& worker : m_workers) {
        const auto since = worker->busySince.load();
        if (since == 0 || since > threshold) return false;
    }
    return true;
}

void WorkerPool::runMonitor() {
    pthread_setname_np(pthread_self(), "ko-pool-monitor");
    CrashSignals::installAltStackForThisThread();
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        m_monitorWake.wait(lock, [this] { return m_stopping || isSaturatedLocked(); });
        if (m_stopping) break;
        m_monitorWake.wait_for(lock, m_limits.growthInterval, [this] { return m_stopping; });
        if (m_stopping) break;
        if (isSaturatedLocked() && m_workers.size() < m_limits.maxWorkers &&
            allWorkersStuckLocked(std::chrono::steady_clock::now())) {
            startWorkerLocked();
        }
    }
    --m_monitorsRunning;
    m_workerExited.notify_all();
}

WorkerPool::Limits WorkerPool::limits() const {
    std::lock_guard lock(m_lock);
    return m_limits;
}

void WorkerPool::setLimits(Limits limits) {
    std::lock_guard lock(m_lock);
    if (limits.baseWorkers == 0) limits.baseWorkers = 1;
    limits.maxWorkers = std::max(limits.maxWorkers, limits.baseWorkers);
    m_limits = limits;  // an idle worker reads the retire time when it next starts waiting
}

WorkerPool::Stats WorkerPool::stats() const {
    std::lock_guard lock(m_lock);
    return Stats{static_cast<unsigned>(m_workers.size()), m_idle, m_jobs.size()};
}

}  // namespace ko
