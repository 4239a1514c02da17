// ko::IMainThread: how the user interface reaches its main thread: whether the
// caller is on it, posting work to it, and running work there after a delay.
// MainThread implements it over ko::MainQueue and a ko::Clock (the installed
// ports' clock, else the system clock), so timers fire on the main thread and
// tests drive them by pumping the main queue and advancing a ManualClock.
//
// Thread affinity: every call is safe from any thread; blocks run on the main
// thread.
#pragma once

#include "platform/Clock.h"

#include <functional>

namespace ko {

class IMainThread {
public:
    using Block = std::function<void()>;

    virtual ~IMainThread() = default;

    virtual bool isMain() const = 0;
    // Queues the block on the main thread, even when called there.
    virtual void post(Block block) = 0;
    // Queues the block on the main thread once `delay` has passed on the clock.
    virtual void after(Clock::Duration delay, Block block) = 0;

    // Runs the block at once when called on the main thread, else posts it.
    void invoke(Block block) {
        if (isMain())
            block();
        else
            post(std::move(block));
    }
};

}  // namespace ko
