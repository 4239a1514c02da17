// ko::Clock: the time source behind every delay of the business layer.
//
// A clock tells the time and runs short callbacks when a deadline comes
// (`schedule`). Delayed queue work goes through a clock, so a test can install
// a ManualClock, advance it and see the delayed blocks fire without sleeping.
// `now()` is monotonic (up-time); `wallNow()` is the calendar time that moves
// with it. Implementations are safe from any thread; a fired callback must only
// hand work on (post to a queue) and return quickly.
//
// Thread affinity: any thread; fired callbacks run on the clock's own thread
// (or the advancing one) and must only hand work on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace ko {

class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimePoint = std::chrono::time_point<std::chrono::steady_clock, Duration>;
    using WallTime = std::chrono::system_clock::time_point;
    using TimerId = std::uint64_t;  // 0 is never a valid id
    using Callback = std::function<void()>;

    virtual ~Clock() = default;

    virtual TimePoint now() const = 0;
    virtual WallTime wallNow() const = 0;

    // Runs `callback` once `deadline` has come; a deadline already past fires at
    // the clock's next opportunity (the system clock's timer thread at once, a
    // manual clock at its next advance), never inside this call. Timers with
    // equal deadlines fire in the order scheduled.
    virtual TimerId schedule(TimePoint deadline, Callback callback) = 0;
    // Cancels a timer that has not fired; answers whether it was still pending.
    virtual bool cancel(TimerId id) = 0;

    TimerId scheduleAfter(Duration delay, Callback callback) {
        return schedule(now() + delay, std::move(callback));
    }

    // The process's real clock (one shared timer thread, started on first use).
    static std::shared_ptr<Clock> system();
    // The clock used by queues that were given none: the system clock unless a
    // test or tool installed another. Passing nullptr restores the system clock.
    static std::shared_ptr<Clock> defaultClock();
    static void setDefaultClock(std::shared_ptr<Clock> clock);
};

}  // namespace ko
