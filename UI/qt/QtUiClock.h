// ko::QtUiClock: the user interface's clock. It tells the same time as the
// system clock, but its timers are Qt timers of the GUI thread, so their
// callbacks run there, inside the event loop, and may touch widgets.
//
// Pending timers wait in deadline order behind one precise single-shot Qt
// timer armed for the earliest (whole milliseconds, rounded up so none fires
// early). When it fires, every timer that is due runs in deadline order, those
// of one deadline in the order scheduled, however late the loop got to them.
// Cancelling forgets the callback at once.
//
// Thread affinity: made and destroyed on the GUI thread; schedule(), cancel()
// and the time queries are safe from any thread; callbacks run on the GUI
// thread. Timers still pending when the clock is destroyed never fire.
#pragma once

#include "platform/Clock.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

class QObject;
class QTimer;

namespace ko {

class QtUiClock : public Clock {
public:
    QtUiClock();
    ~QtUiClock() override;

    TimePoint now() const override;
    WallTime wallNow() const override;
    TimerId schedule(TimePoint deadline, Callback callback) override;
    bool cancel(TimerId id) override;

private:
    // GUI thread: runs what is due, then arms the Qt timer for what is left.
    void runDue();
    void arm();

    // Lives on the GUI thread; the Qt timer and the posted calls hang off it,
    // so they end with it.
    std::unique_ptr<QObject> m_context;
    QTimer* m_timer = nullptr;  // child of m_context
    std::mutex m_lock;
    std::map<std::pair<TimePoint, TimerId>, Callback> m_pending;  // guarded by m_lock
    std::map<TimerId, TimePoint> m_deadlines;                     // guarded by m_lock
    TimerId m_nextId = 1;                                         // guarded by m_lock
};

}  // namespace ko
