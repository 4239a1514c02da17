// The main queue: a SerialQueue whose drain jobs go to the main thread instead
// of the worker pool. The built-in loop is a job list with a condition
// variable; the poster, when installed, replaces it. The state is created once
// and never destroyed, so late posts from detached threads stay safe.
#include "platform/MainQueue.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/PlatformLog.h"
#include "platform/detail/QueueCore.h"

namespace ko {
namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(5);  // how often runUntil re-asks `done` while idle

struct MainState {
    std::mutex lock;
    std::condition_variable jobArrived;
    MainQueue::Poster poster;
    std::deque<std::function<void()>> loopJobs;
};

MainState& state() {
    static auto* s = new MainState;
    return *s;
}

std::atomic<long>& mainThreadId() {
    static std::atomic<long> id{static_cast<long>(getpid())};
    return id;
}

long currentThreadId() {
    thread_local const long id = static_cast<long>(syscall(SYS_gettid));
    return id;
}

}  // namespace

const std::shared_ptr<SerialQueue>& MainQueue::queue() {
    static auto* q = new std::shared_ptr<SerialQueue>(SerialQueue::createMain(kLabel));
    return *q;
}

bool MainQueue::isMainThread() {
    return currentThreadId() == mainThreadId().load(std::memory_order_relaxed);
}

void MainQueue::adoptCurrentThreadAsMain() {
    mainThreadId().store(currentThreadId());
}

void MainQueue::setPoster(Poster poster) {
    std::deque<std::function<void()>> waiting;
    {
        std::lock_guard guard(state().lock);
        state().poster = poster;
        if (poster) waiting.swap(state().loopJobs);
    }
    for (auto& job : waiting) poster(std::move(job));
}

void MainQueue::scheduleDrain(std::function<void()> drainJob) {
    MainState& s = state();
    std::unique_lock guard(s.lock);
    if (s.poster) {
        Poster poster = s.poster;
        guard.unlock();
        poster(std::move(drainJob));
        return;
    }
    s.loopJobs.push_back(std::move(drainJob));
    guard.unlock();
    s.jobArrived.notify_all();
}

bool MainQueue::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    if (!isMainThread()) {
        PlatformLog::error("MainQueue", "runUntil called off the main thread: nothing was run");
        return done();
    }
    MainState& s = state();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        std::unique_lock guard(s.lock);
        if (!s.loopJobs.empty()) {
            auto job = std::move(s.loopJobs.front());
            s.loopJobs.pop_front();
            guard.unlock();
            detail::runLoggingExceptions(job, kLabel);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        s.jobArrived.wait_until(guard, std::min(deadline, now + kIdlePoll));
    }
    return done();
}

}  // namespace ko
