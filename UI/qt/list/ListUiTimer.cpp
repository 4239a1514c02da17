// Clock timers delivered into the Qt event loop (see the header).
#include "UI/qt/list/ListUiTimer.h"

#include "UI/ports/UiPorts.h"

#include <QCoreApplication>
#include <QPointer>

namespace ko {

std::shared_ptr<Clock> ListUiTimer::clock() {
    if (auto installed = uiPorts().clock) return installed;
    return Clock::defaultClock();
}

Clock::TimerId ListUiTimer::after(Clock::Duration delay, QObject* context, std::function<void()> block) {
    QPointer<QObject> guard(context);
    return clock()->scheduleAfter(delay, [guard, block = std::move(block)] {
        // The clock may fire on its own thread: hop into the GUI thread's
        // loop first and look at the context only there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, block] {
                if (guard) block();
            },
            Qt::QueuedConnection);
    });
}

void ListUiTimer::cancel(Clock::TimerId id) {
    if (id != 0) clock()->cancel(id);
}

}  // namespace ko
