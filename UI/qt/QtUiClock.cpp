// Timers of the GUI thread behind the ko::Clock interface. Each schedule()
// posts the arming of a single-shot QTimer to the GUI thread (so it works from
// any thread) and keeps the callback in a table; the timer takes the callback
// out of the table when it fires, so a cancel before that wins.
#include "UI/qt/QtUiClock.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace ko {

QtUiClock::QtUiClock() : m_context(std::make_unique<QObject>()) {}

QtUiClock::~QtUiClock() = default;

Clock::TimePoint QtUiClock::now() const {
    return std::chrono::time_point_cast<Duration>(std::chrono::steady_clock::now());
}

Clock::WallTime QtUiClock::wallNow() const {
    return std::chrono::system_clock::now();
}

Clock::TimerId QtUiClock::schedule(TimePoint deadline, Callback callback) {
    TimerId id;
    {
        std::lock_guard lock(m_lock);
        id = m_nextId++;
        m_pending.emplace(id, std::move(callback));
    }
    // Queued even on the GUI thread: the contract says a timer never fires
    // inside schedule(), and queued calls keep the scheduling order.
    QMetaObject::invokeMethod(
        m_context.get(), [this, id, deadline] { arm(id, deadline); }, Qt::QueuedConnection);
    return id;
}

bool QtUiClock::cancel(TimerId id) {
    std::lock_guard lock(m_lock);
    return m_pending.erase(id) > 0;
}

void QtUiClock::arm(TimerId id, TimePoint deadline) {
    const auto left = deadline - now();
    const auto ms = left.count() <= 0 ? 0 : std::chrono::ceil<std::chrono::milliseconds>(left).count();
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, m_context.get(),
                       [this, id] { fire(id); });
}

void QtUiClock::fire(TimerId id) {
    Callback callback;
    {
        std::lock_guard lock(m_lock);
        const auto it = m_pending.find(id);
        if (it == m_pending.end()) return;
        callback = std::move(it->second);
        m_pending.erase(it);
    }
    if (callback) callback();
}

}  // namespace ko
