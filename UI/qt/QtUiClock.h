// ko::QtUiClock: the user interface's clock. It tells the same time as the
// system clock, but its timers are Qt timers of the GUI thread, so their
// callbacks run there, inside the event loop, and may touch widgets.
//
// A deadline becomes a precise single-shot timer (whole milliseconds, rounded
// up so a timer never fires early); timers scheduled for one deadline fire in
// the order scheduled. Cancelling forgets the callback at once; the Qt timer, if
// already armed, then fires into nothing.
//
// Thread affinity: made and destroyed on the GUI thread; schedule(), cancel()
// and the time queries are safe from any thread; callbacks run on the GUI
// thread. Timers still pending when the clock is destroyed never fire.
#pragma once

#include "platform/Clock.h"

#include <map>
#include <memory>
#include <mutex>

class QObject;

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
    void arm(TimerId id, TimePoint deadline);
    void fire(TimerId id);

    // Lives on the GUI thread; the timers and posted arming calls hang off it,
    // so they end with it.
    std::unique_ptr<QObject> m_context;
    std::mutex m_lock;
    std::map<TimerId, Callback> m_pending;  // guarded by m_lock
    TimerId m_nextId = 1;                   // guarded by m_lock
};

}  // namespace ko
