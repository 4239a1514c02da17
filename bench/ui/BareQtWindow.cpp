// ko-bare-qt-window: the start-up benchmark's baseline. The least a Qt Widgets
// program does to put a window on screen: build the application object, show
// an empty window of the main window's size, and print one line once it has
// been exposed and painted:
//
//   bare: first window shown main_ms=<n>
//
// It then runs until SIGTERM (the default action ends it).
#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>

namespace {

class BareExposeWatcher : public QObject {
public:
    explicit BareExposeWatcher(std::chrono::steady_clock::time_point start) : m_start(start) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isVisible()) {
            m_seen = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const auto ms =
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start);
                    std::printf("bare: first window shown main_ms=%.1f\n", ms.count());
                    std::fflush(stdout);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::chrono::steady_clock::time_point m_start;
    bool m_seen = false;
};

}  // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    QApplication app(argc, argv);
    BareExposeWatcher watcher(start);
    app.installEventFilter(&watcher);
    QWidget window;
    window.resize(880, 600);
    window.show();
    return QApplication::exec();
}
