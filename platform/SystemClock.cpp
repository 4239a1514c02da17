// The real clock: steady time for deadlines, the calendar clock for wallNow(),
// and one detached timer thread that sleeps until the earliest deadline. The
// thread is started by the first timer, so programs that never delay work
// create no thread for it.
#include "platform/SystemClock.h"
#include "platform/CrashSignals.h"

#include <pthread.h>

#include <system_error>
#include <thread>

#include "platform/PlatformLog.h"

namespace ko {

Clock::TimePoint SystemClock::now() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

Clock::WallTime SystemClock::wallNow() const {
    return std::chrono::system_clock::now();
}

Clock::TimerId SystemClock::schedule(TimePoint deadline, Callback callback) {
    std::unique_lock lock(m_lock);
    const TimerId id = m_timers.add(deadline, std::move(callback));
    if (!m_threadStarted) {
        try {
            std::thread([this] { runTimerThread(); }).detach();
            m_threadStarted = true;
        } catch (const std::system_error& e) {
            // Retried with the next timer; this one waits until a thread exists.
            PlatformLog::error("SystemClock", std::string("cannot start the timer thread: ") + e.what());
        }
    }
    lock.unlock();
    m_changed.notify_one();
    return id;
}

bool SystemClock::cancel(TimerId id) {
    std::optional<Callback> removed;
    {
        std::lock_guard lock(m_lock);
        removed = m_timers.remove(id);
    }
    return removed.has_value();  // the callback's captures go here, outside the lock
}

void SystemClock::runTimerThread() {
    pthread_setname_np(pthread_self(), "ko-timer");
    CrashSignals::installAltStackForThisThread();
    std::unique_lock lock(m_lock);
    for (;;) {
        const auto earliest = m_timers.earliest();
        if (!earliest) {
            m_changed.wait(lock);
            continue;
        }
        if (*earliest > now()) {
            m_changed.wait_until(lock, *earliest);
            continue;
        }
        auto due = m_timers.takeDue(now());
        if (!due) continue;
        lock.unlock();
        try {
            due->second();
        } catch (const std::exception& e) {
            PlatformLog::error("SystemClock", std::string("timer callback threw: ") + e.what());
        } catch (...) {
            PlatformLog::error("SystemClock", "timer callback threw a non-standard exception");
        }
        due.reset();  // the callback's captures go before the lock is taken again
        lock.lock();
    }
}

}  // namespace ko
