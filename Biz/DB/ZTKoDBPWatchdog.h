// ko::ZTKoDBPWatchdog: the slow-operation watch shared by every database pool.
//
// A pool registers each borrow (the borrowing thread and a report function)
// while its block runs. One timer on the watch clock, never one per borrow,
// wakes when the earliest running borrow completes another whole second; the
// report function is then called once for each whole second reached (1, 2,
// 3 ...), on the watch's own serial queue, never on the clock's thread, so
// the reports may take their time (capturing a stack, logging).
//
// Thread affinity: any thread; reports run on the serial queue
// "ZTKoDatabasePool.watch" in the order the seconds were reached.
#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace ko {

class SerialQueue;

class ZTKoDBPWatchdog {
public:
    // (borrowing thread's kernel id, whole seconds the borrow has run)
    using Report = std::function<void(std::int64_t threadId, std::int64_t seconds)>;

    // The process's watchdog (never destroyed: clock timers refer to it).
    static ZTKoDBPWatchdog& shared();

    // The clock of borrows that begin from now on; none means Clock::defaultClock().
    // Change it only while no borrow runs.
    void setClock(std::shared_ptr<Clock> clock);

    // Starts watching a borrow; answers the id that end() takes.
    std::uint64_t begin(std::int64_t threadId, Report report);
    void end(std::uint64_t id);

private:
    struct Borrow {
        std::int64_t threadId = 0;
        Clock::TimePoint start;
        std::int64_t reported = 0;  // whole seconds already reported
        Report report;
    };

    ZTKoDBPWatchdog();
    void tick();
    // With m_lock held: the timer for the earliest next whole second, if any borrow runs.
    void scheduleLocked();

    std::mutex m_lock;
    std::shared_ptr<Clock> m_configuredClock;  // none: the default clock
    std::shared_ptr<Clock> m_clock;            // the clock of the running borrows
    std::map<std::uint64_t, Borrow> m_borrows;
    std::uint64_t m_nextId = 1;
    Clock::TimerId m_timer = 0;
    std::shared_ptr<SerialQueue> m_queue;
};

}  // namespace ko
