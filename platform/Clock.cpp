// The process-wide clock registry: the shared system clock and the default
// clock that queues without a clock of their own read at each delayed dispatch.
// Both objects are created once and never destroyed, so timers and queues may
// use them from static destructors and detached threads.
#include "platform/Clock.h"

#include <mutex>

#include "platform/SystemClock.h"

namespace ko {
namespace {

std::mutex& defaultLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::shared_ptr<Clock>& defaultSlot() {
    static auto* slot = new std::shared_ptr<Clock>(Clock::system());
    return *slot;
}

}  // namespace

std::shared_ptr<Clock> Clock::system() {
    static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *clock;
}

std::shared_ptr<Clock> Clock::defaultClock() {
    std::lock_guard lock(defaultLock());
    return defaultSlot();
}

void Clock::setDefaultClock(std::shared_ptr<Clock> clock) {
    if (!clock) clock = system();
    std::lock_guard lock(defaultLock());
    defaultSlot() = std::move(clock);
}

}  // namespace ko
