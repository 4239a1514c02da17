// The first-window marker for the end-to-end test and the start-up benchmark.
// The expose event is seen before Qt paints; the line is printed from a queued
// call, after the paint and the flush.
#include "FirstShowMarker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ko {
namespace {

double millisecondsBetween(FirstShowMarker::Clock::time_point a, FirstShowMarker::Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

}  // namespace

bool FirstShowMarker::isRequested() {
    const char* value = std::getenv(kSwitch);
    return value && std::strcmp(value, "1") == 0;
}

FirstShowMarker::FirstShowMarker(Clock::time_point mainStart) : m_mainStart(mainStart) {
    QCoreApplication::instance()->installEventFilter(this);
}

void FirstShowMarker::setQtStart(Clock::time_point begin, Clock::time_point end) {
    m_qtBegin = begin;
    m_qtEnd = end;
}

void FirstShowMarker::setOwnStartEnd(Clock::time_point end) {
    m_ownEnd = end;
}

bool FirstShowMarker::eventFilter(QObject* watched, QEvent* event) {
    if (!m_seen && event->type() == QEvent::Expose && watched->isWindowType() &&
        static_cast<QWindow*>(watched)->isVisible()) {
        m_seen = true;
        QCoreApplication::instance()->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [this] { print(); }, Qt::QueuedConnection);
    }
    return false;
}

void FirstShowMarker::print() {
    const auto shown = Clock::now();
    const double own = millisecondsBetween(m_mainStart, m_qtBegin) + millisecondsBetween(m_qtEnd, m_ownEnd);
    std::printf("zantoko: first window shown main_ms=%.1f qt_start_ms=%.1f own_ms=%.1f\n",
                millisecondsBetween(m_mainStart, shown), millisecondsBetween(m_qtBegin, m_qtEnd), own);
    std::fflush(stdout);
}

}  // namespace ko
