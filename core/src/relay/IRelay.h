// IRelay: the relay thread as the login automata see it: one FIFO of work
// and the clock their timers run on.
//
// Thread affinity: post is safe from any thread; the work runs on the relay
// thread, one item at a time, in order.
#pragma once

#include "platform/Clock.h"

#include <functional>

namespace kocore {

// Implemented by the dispatcher's relay thread (IoContextRelay over its I/O
// context) and by tests (a queue they pump with a manual clock). post is safe
// from any thread; the work runs on the relay thread, one item at a time, in
// the order posted, and never inside the call that posts it.
class IRelay {
public:
    virtual ~IRelay() = default;

    virtual void post(std::function<void()> work) = 0;
    // The time source of the automata's waits and of the login's server-time
    // correction (wallNow).
    virtual ko::Clock& clock() = 0;
    // Whether the calling thread is the relay's own thread: the automata
    // check it (in debug builds) wherever they apply an event.
    virtual bool isCurrent() const = 0;
};

}  // namespace kocore
