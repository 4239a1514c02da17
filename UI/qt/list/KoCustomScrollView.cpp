// Scroll areas of the lists: the overlay-scroller area with its wheel switch,
// and the area that decides scroll-bar hiding on each resize of its window
// (the desktop reports no live resize, so every resize counts).
#include "UI/qt/list/KoCustomScrollView.h"

#include "UI/qt/list/KoCustomScroller.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

namespace ko {

KoCustomScrollView::KoCustomScrollView(QWidget* parent) : QScrollArea(parent) {
    initSettings();
}

void KoCustomScrollView::initSettings() {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    m_scroller = KoCustomScroller::attachOverlay(this);
}

void KoCustomScrollView::wheelEvent(QWheelEvent* event) {
    if (m_disableScroll) {
        event->ignore();
        return;
    }
    QScrollArea::wheelEvent(event);
}

AutoHideScrollBarScrollView::AutoHideScrollBarScrollView(QWidget* parent) : QScrollArea(parent) {}

void AutoHideScrollBarScrollView::applyAutoHideRule() {
    const int clipHeight = viewport() ? viewport()->height() : 0;
    const int documentHeight = widget() ? widget()->height() : 0;
    const bool autohide = clipHeight >= documentHeight;
    if (autohidesScrollers() != autohide)
        setVerticalScrollBarPolicy(autohide ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
}

void AutoHideScrollBarScrollView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    QWidget* top = window();
    if (top != m_watchedWindow) {
        if (m_watchedWindow) m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
    applyAutoHideRule();
}

bool AutoHideScrollBarScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) applyAutoHideRule();
    if (watched == m_watchedWindow && event->type() == QEvent::Destroy) m_watchedWindow = nullptr;
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace ko
