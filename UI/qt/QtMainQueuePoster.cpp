// The main queue's poster over the Qt event loop. A queued functor call on the
// application object is a posted event: thread-safe, ordered per receiver, and
// discarded with the receiver, which is exactly the contract MainQueue asks of
// a poster.
#include "UI/qt/QtMainQueuePoster.h"

#include "platform/MainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace ko {

void QtMainQueuePoster::install() {
    MainQueue::setPoster([](std::function<void()> job) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
    });
}

void QtMainQueuePoster::uninstall() {
    MainQueue::setPoster({});
}

}  // namespace ko
