// ko::KoAnimationStopGuard: the rule that makes an animation's stop callback
// run exactly once, even when the toolkit never reports the animation's end.
//
//   armed by setDuration(d) ---- end reported ----> callback(finished), disarmed
//        |                                          (a later deadline finds it disarmed)
//        +---- d + 0.1 s pass first ---> callback(true), logged, callback dropped
//                                        (a later end report finds no callback)
//
// The deadline counts from setDuration(), so callers set the duration right
// before starting the animation.
//
// Thread affinity: main thread. The deadline is scheduled through a
// scheduler (by default the user interface's main thread and its clock) and
// holds the guard weakly: a guard destroyed before its deadline does nothing.
#pragma once

#include "platform/Clock.h"

#include <functional>
#include <memory>

namespace ko {

class KoAnimationStopGuard : public std::enable_shared_from_this<KoAnimationStopGuard> {
public:
    using OnAnimationStop = std::function<void(bool finished)>;
    // Runs the block on the main thread once the delay has passed.
    using Scheduler = std::function<void(Clock::Duration delay, std::function<void()> block)>;

    static constexpr Clock::Duration kGrace = std::chrono::milliseconds(100);

    // Null scheduler: ko::mainThread().after().
    explicit KoAnimationStopGuard(Scheduler scheduler = nullptr);

    void setOnAnimationStop(OnAnimationStop callback) { m_onAnimationStop = std::move(callback); }
    bool hasOnAnimationStop() const { return static_cast<bool>(m_onAnimationStop); }

    // The animation's duration was set: arms a deadline at duration + 0.1 s
    // and makes the guard the animation's observer again.
    void setDuration(Clock::Duration duration);
    // The toolkit reports the end: stops observing, then runs the callback.
    void animationDidStop(bool finished);
    // Whether the end is still awaited (the animation's delegate is set).
    bool isObserving() const { return m_observing; }

private:
    void deadlinePassed();

    Scheduler m_scheduler;
    OnAnimationStop m_onAnimationStop;
    bool m_observing = true;
};

}  // namespace ko
