// RelayTimer: a one-shot, re-armable deadline whose handler runs on the relay.
//
// Thread affinity: the relay thread: arm, cancel and the destructor run there,
// and so does the handler.
#pragma once

#include "relay/IRelay.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kocore {

// Lives on the relay thread: arm, cancel and the destructor run there. When
// the deadline comes the clock posts the handler to the relay; a cancel or a
// new arm before it runs there (even after the clock fired) means it never
// runs. Destroying the timer cancels it.
class RelayTimer {
public:
    explicit RelayTimer(IRelay& relay);
    ~RelayTimer();
    RelayTimer(const RelayTimer&) = delete;
    RelayTimer& operator=(const RelayTimer&) = delete;

    // Cancels any earlier wait, then runs `handler` on the relay once `delay` has passed.
    void arm(std::chrono::milliseconds delay, std::function<void()> handler);
    // true when a wait was pending.
    bool cancel();
    bool isArmed() const;

private:
    struct Shared;
    IRelay& m_relay;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace kocore
