// ko::ManualClock: a clock that moves only when a test advances it.
//
// `advance` walks time forward and fires every timer that comes due on the way,
// on the advancing thread, in deadline order, each with the clock reading its
// own deadline; a timer scheduled by a callback fires in the same call when its
// deadline is inside the window. A callback must not advance the clock itself.
// Safe from any thread.
//
// Thread affinity: any thread; timers fire on the advancing thread.
#pragma once

#include "platform/Clock.h"

#include <mutex>
#include <optional>

#include "platform/detail/TimerSet.h"

namespace ko {

class ManualClock final : public Clock {
public:
    // Starts at an arbitrary up-time and at the given calendar time.
    explicit ManualClock(WallTime wallStart = WallTime(std::chrono::seconds(1'700'000'000)));

    TimePoint now() const override;
    WallTime wallNow() const override;
    TimerId schedule(TimePoint deadline, Callback callback) override;
    bool cancel(TimerId id) override;

    // Moves time forward by `delta` (negative values count as 0), firing due timers.
    void advance(Duration delta);
    // Moves time forward to `target` (nothing when it lies in the past).
    void advanceTo(TimePoint target);

    std::size_t pendingTimerCount() const;
    std::optional<TimePoint> nextDeadline() const;

private:
    mutable std::mutex m_lock;
    std::mutex m_advancing;  // one advance at a time, so timers fire in order
    TimePoint m_now;
    TimePoint m_start;
    WallTime m_wallStart;
    detail::TimerSet m_timers;
};

}  // namespace ko
