// ko::ListUiTimer: delays of the list widgets on the user interface's clock
// (the installed ports' clock, else the default clock), with the callback
// delivered into the Qt event loop of the GUI thread. A manual clock in tests
// therefore decides when a fade starts; the event loop only runs the callback.
//
// Thread affinity: call from the GUI thread; callbacks run there, and only
// while `context` still exists.
#pragma once

#include "platform/Clock.h"

#include <QObject>

#include <functional>
#include <memory>

namespace ko {

class ListUiTimer {
public:
    ListUiTimer() = delete;

    static std::shared_ptr<Clock> clock();
    // Runs `block` on the GUI thread once `delay` has passed, unless `context`
    // is gone by then; answers the timer's id for cancel().
    static Clock::TimerId after(Clock::Duration delay, QObject* context, std::function<void()> block);
    static void cancel(Clock::TimerId id);
};

}  // namespace ko
