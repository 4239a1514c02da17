// Timers of the GUI thread behind the ko::Clock interface. schedule() files
// the callback by deadline and posts a re-arming of the one Qt timer to the
// GUI thread (so it works from any thread and never fires inside schedule());
// the timer runs whatever is due, in deadline order, so a cancel before that
// wins.
#include "UI/qt/QtUiClock.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace ko {

QtUiClock::QtUiClock() : m_context(std::make_unique<QObject>()), m_timer(new QTimer(m_context.get())) {
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer, &QTimer::timeout, m_context.get(), [this] { runDue(); });
}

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
        m_pending.emplace(std::make_pair(deadline, id), std::move(callback));
        m_deadlines.emplace(id, deadline);
    }
    // Queued even on the GUI thread: a timer never fires inside schedule().
    QMetaObject::invokeMethod(
        m_context.get(), [this] { arm(); }, Qt::QueuedConnection);
    return id;
}

bool QtUiClock::cancel(TimerId id) {
    std::lock_guard lock(m_lock);
    const auto it = m_deadlines.find(id);
    if (it == m_deadlines.end()) return false;
    m_pending.erase(std::make_pair(it->second, id));
    m_deadlines.erase(it);
    return true;
}

void QtUiClock::arm() {
    TimePoint first;
    {
        std::lock_guard lock(m_lock);
        if (m_pending.empty()) {
            m_timer->stop();
            return;
        }
        first = m_pending.begin()->first.first;
    }
    const auto left = first - now();
    const auto ms = left.count() <= 0 ? 0 : std::chrono::ceil<std::chrono::milliseconds>(left).count();
    m_timer->start(std::chrono::milliseconds(ms));
}

void QtUiClock::runDue() {
    for (;;) {
        Callback callback;
        {
            std::lock_guard lock(m_lock);
            if (m_pending.empty() || m_pending.begin()->first.first > now()) break;
            const auto it = m_pending.begin();
            callback = std::move(it->second);
            m_deadlines.erase(it->first.second);
            m_pending.erase(it);
        }
        if (callback) callback();
    }
    arm();
}

}  // namespace ko
