// QApplication behind the coordinator's application port.
#include "UI/qt/QtApplicationPort.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

namespace ko {

void QtApplicationPort::activateIgnoringOtherApps() {
    // The window that had the focus last keeps it; otherwise the first visible
    // top-level window takes it.
    QWidget* target = QApplication::activeWindow();
    if (!target) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->isWindow()) {
                target = widget;
                break;
            }
        }
    }
    if (!target) return;
    target->raise();
    target->activateWindow();
}

bool QtApplicationPort::isActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void QtApplicationPort::quit(int exitCode) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void QtApplicationPort::stopModal() {
    // Only a dialog modal to the whole application; window-modal sheets stay.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->windowModality() == Qt::ApplicationModal) modal->close();
}

}  // namespace ko
