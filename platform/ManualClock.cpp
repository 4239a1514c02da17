// The test clock. Time is a plain value moved by advance(); timers fire on the
// advancing thread without the clock's lock held, so a callback may schedule,
// cancel or read the time. A second advance from another thread waits for the
// first, which keeps firing in deadline order.
#include "platform/ManualClock.h"

#include "platform/PlatformLog.h"

namespace ko {

ManualClock::ManualClock(WallTime wallStart)
    : m_now(TimePoint(std::chrono::hours(1))), m_start(m_now), m_wallStart(wallStart) {}

Clock::TimePoint ManualClock::now() const {
    std::lock_guard lock(m_lock);
    return m_now;
}

Clock::WallTime ManualClock::wallNow() const {
    std::lock_guard lock(m_lock);
    return m_wallStart + std::chrono::duration_cast<WallTime::duration>(m_now - m_start);
}

Clock::TimerId ManualClock::schedule(TimePoint deadline, Callback callback) {
    std::lock_guard lock(m_lock);
    return m_timers.add(deadline, std::move(callback));
}

bool ManualClock::cancel(TimerId id) {
    std::optional<Callback> removed;
    {
        std::lock_guard lock(m_lock);
        removed = m_timers.remove(id);
    }
    return removed.has_value();  // the callback's captures go here, outside the lock
}

void ManualClock::advance(Duration delta) {
    if (delta < Duration::zero()) delta = Duration::zero();
    advanceTo(now() + delta);
}

void ManualClock::advanceTo(TimePoint target) {
    std::lock_guard advancing(m_advancing);
    for (;;) {
        std::unique_lock lock(m_lock);
        if (target < m_now) target = m_now;
        auto due = m_timers.takeDue(target);
        if (!due) {
            m_now = target;
            return;
        }
        if (due->first > m_now) m_now = due->first;
        lock.unlock();
        try {
            due->second();
        } catch (const std::exception& e) {
            PlatformLog::error("ManualClock", std::string("timer callback threw: ") + e.what());
        } catch (...) {
            PlatformLog::error("ManualClock", "timer callback threw a non-standard exception");
        }
    }
}

std::size_t ManualClock::pendingTimerCount() const {
    std::lock_guard lock(m_lock);
    return m_timers.size();
}

std::optional<Clock::TimePoint> ManualClock::nextDeadline() const {
    std::lock_guard lock(m_lock);
    return m_timers.earliest();
}

}  // namespace ko
