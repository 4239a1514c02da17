// ko::SystemClock: the real clock, with one timer thread for all its timers.
//
// The thread starts with the first timer and lives for the process; callbacks
// run on it, one at a time, and must only hand work on. Safe from any thread.
//
// Thread affinity: any thread; callbacks run on the clock's one timer thread.
#pragma once

#include "platform/Clock.h"

#include <condition_variable>
#include <mutex>

#include "platform/detail/TimerSet.h"

namespace ko {

class SystemClock final : public Clock {
public:
    SystemClock() = default;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;
    // Only the shared instance (Clock::system()) is expected to exist; it is
    // never destroyed, so its timer thread needs no stop.
    ~SystemClock() override = default;

    TimePoint now() const override;
    WallTime wallNow() const override;
    TimerId schedule(TimePoint deadline, Callback callback) override;
    bool cancel(TimerId id) override;

private:
    void runTimerThread();

    std::mutex m_lock;
    std::condition_variable m_changed;
    detail::TimerSet m_timers;
    bool m_threadStarted = false;
};

}  // namespace ko
