// The shared slow-operation watch of the database pools.
//
// The timer always targets the earliest "next whole second" among running
// borrows, so every borrow is reported at its own 1 s, 2 s, 3 s marks with a
// single pending timer. A tick that comes late (a busy machine) reports the
// whole seconds reached by then once, not every second it skipped.
#include "Biz/DB/ZTKoDBPWatchdog.h"

#include "platform/SerialQueue.h"

#include <algorithm>

namespace ko {

namespace {
constexpr std::chrono::seconds kWatchStep{1};
}

ZTKoDBPWatchdog& ZTKoDBPWatchdog::shared() {
    static auto* watchdog = new ZTKoDBPWatchdog();
    return *watchdog;
}

ZTKoDBPWatchdog::ZTKoDBPWatchdog() : m_queue(SerialQueue::create("ZTKoDatabasePool.watch")) {}

void ZTKoDBPWatchdog::setClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(m_lock);
    m_configuredClock = std::move(clock);
}

std::uint64_t ZTKoDBPWatchdog::begin(std::int64_t threadId, Report report) {
    std::lock_guard lock(m_lock);
    if (m_borrows.empty()) m_clock = m_configuredClock ? m_configuredClock : Clock::defaultClock();
    const std::uint64_t id = m_nextId++;
    m_borrows.emplace(id, Borrow{threadId, m_clock->now(), 0, std::move(report)});
    if (m_timer == 0) scheduleLocked();
    return id;
}

void ZTKoDBPWatchdog::end(std::uint64_t id) {
    std::lock_guard lock(m_lock);
    m_borrows.erase(id);
    if (m_borrows.empty() && m_timer != 0) {
        m_clock->cancel(m_timer);
        m_timer = 0;
    }
}

void ZTKoDBPWatchdog::scheduleLocked() {
    if (m_borrows.empty()) return;
    auto next = Clock::TimePoint::max();
    for (const auto& [id, borrow] : m_borrows)
        next = std::min(next, borrow.start + kWatchStep * (borrow.reported + 1));
    m_timer = m_clock->schedule(next, [this] { tick(); });
}

void ZTKoDBPWatchdog::tick() {
    std::lock_guard lock(m_lock);
    m_timer = 0;
    if (m_borrows.empty()) return;
    const auto now = m_clock->now();
    for (auto& [id, borrow] : m_borrows) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - borrow.start).count();
        if (seconds <= borrow.reported) continue;
        borrow.reported = seconds;
        m_queue->async(
            [report = borrow.report, threadId = borrow.threadId, seconds] { report(threadId, seconds); });
    }
    scheduleLocked();
}

}  // namespace ko
