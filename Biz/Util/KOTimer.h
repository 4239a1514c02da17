// ko::KOTimer: a stopwatch on the system up-time.
//
// Up-time is the injected clock's monotonic reading (Clock::now()), so wall
// clock changes never disturb it and tests move it with a ManualClock.
// Every reading is logged at level info.
//
// Thread affinity: used from one thread at a time by its owner.
#pragma once

#include "platform/Clock.h"

#include <memory>

namespace ko {

class KOTimer {
public:
    // `clock` gives the up-time (none: the default clock at construction).
    explicit KOTimer(std::shared_ptr<Clock> clock = nullptr);

    // Records the current up-time as the start.
    void startTiming();
    // The same as startTiming().
    void resetTiming();
    // Seconds of up-time since the start (the whole up-time before any start).
    double timePassing() const;
    // Whether more than `seconds` have passed since the start; false when the
    // timer never started.
    bool timeIsPassingBigThenSecond(unsigned long seconds) const;

    // Seconds of up-time at the start; 0 before the first start.
    double recordedTime() const { return m_recordedTime; }

private:
    double currentSystemUptime() const;

    std::shared_ptr<Clock> m_clock;
    double m_recordedTime = 0;
    bool m_started = false;
};

}  // namespace ko
