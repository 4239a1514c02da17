// The overlay scroller: a knob drawn with the palette's text colour at a
// clock-driven opacity, kept in step with the hidden native scroll bar of its
// scroll area and laid over the viewport's right edge.
#include "UI/qt/list/KoCustomScroller.h"

#include "UI/qt/list/ListUiTimer.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace ko {

namespace {

// Keeps the overlay over the viewport's right edge as the area changes size.
class KoCustomScrollerPlacer : public QObject {
public:
    KoCustomScrollerPlacer(QAbstractScrollArea* area, KoCustomScroller* scroller)
        : QObject(scroller), m_area(area), m_scroller(scroller) {
        area->installEventFilter(this);
        area->viewport()->installEventFilter(this);
    }
    void place() {
        const QRect vp = m_area->viewport()->geometry();
        const int w = m_scroller->knobWidth() + 4;
        m_scroller->setGeometry(vp.right() + 1 - w, vp.top(), w, vp.height());
        m_scroller->raise();
        QScrollBar* native = m_area->verticalScrollBar();
        m_scroller->setVisible(native->maximum() > native->minimum() &&
                               m_scroller->policy() != Qt::ScrollBarAlwaysOff);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) place();
        return false;
    }

private:
    QAbstractScrollArea* m_area;
    KoCustomScroller* m_scroller;
};

}  // namespace

KoCustomScroller::KoCustomScroller(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_repaint.setInterval(16);
    connect(&m_repaint, &QTimer::timeout, this, [this] {
        update();
        if (ListUiTimer::clock()->now() >= m_start + m_duration) m_repaint.stop();
    });
    connect(this, &QScrollBar::valueChanged, this, [this] { noteScrolled(); });
}

KoCustomScroller::~KoCustomScroller() {
    cancelFadeOut();
}

void KoCustomScroller::setSizeType(std::int64_t type) {
    m_sizeType = type;
    updateGeometry();
    update();
}

void KoCustomScroller::setPolicy(Qt::ScrollBarPolicy policy) {
    m_policy = policy;
    if (policy == Qt::ScrollBarAlwaysOn) {
        cancelFadeOut();
        animateTo(1, Clock::Duration::zero());
    }
}

int KoCustomScroller::knobWidth() const {
    return m_sizeType == 1 ? 5 : 7;
}

QSize KoCustomScroller::sizeHint() const {
    return {knobWidth() + 4, 40};
}

double KoCustomScroller::opacity() const {
    const Clock::TimePoint now = ListUiTimer::clock()->now();
    if (m_duration <= Clock::Duration::zero() || now >= m_start + m_duration) return m_to;
    if (now <= m_start) return m_from;
    const double t = std::chrono::duration<double>(now - m_start) / std::chrono::duration<double>(m_duration);
    return m_from + (m_to - m_from) * t;
}

void KoCustomScroller::animateTo(double target, Clock::Duration duration) {
    m_from = opacity();
    m_to = target;
    m_start = ListUiTimer::clock()->now();
    m_duration = duration;
    update();
    if (duration > Clock::Duration::zero() && !m_repaint.isActive()) m_repaint.start();
}

void KoCustomScroller::cancelFadeOut() {
    ListUiTimer::cancel(m_fadeTimer);
    m_fadeTimer = 0;
}

void KoCustomScroller::noteScrolled() {
    animateTo(1, kShowDuration);
    cancelFadeOut();
    m_fadeTimer = ListUiTimer::after(kFadeDelay, this, [this] {
        m_fadeTimer = 0;
        fadeOut();
    });
}

void KoCustomScroller::fadeOut() {
    // An always-visible scroller never fades, and one under the pointer stays
    // until the pointer leaves (leaving fades it at once).
    if (m_policy == Qt::ScrollBarAlwaysOn || underMouse()) return;
    animateTo(0, kFadeOutDuration);
}

void KoCustomScroller::enterEvent(QEnterEvent* event) {
    QScrollBar::enterEvent(event);
    animateTo(1, kEnterDuration);
    cancelFadeOut();
}

void KoCustomScroller::leaveEvent(QEvent* event) {
    QScrollBar::leaveEvent(event);
    setAttribute(Qt::WA_UnderMouse, false);
    fadeOut();
}

void KoCustomScroller::mouseMoveEvent(QMouseEvent* event) {
    QScrollBar::mouseMoveEvent(event);
    animateTo(1, Clock::Duration::zero());
}

void KoCustomScroller::paintEvent(QPaintEvent*) {
    const double alpha = opacity();
    if (alpha <= 0) return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    QRect knob = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (knob.isEmpty()) return;
    // The style's knob spans the bar's width; ours is a thin centred capsule.
    const int w = knobWidth();
    knob = QRect((width() - w) / 2, knob.top() + 2, w, std::max(knob.height() - 4, w));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alpha);
    QColor colour = palette().color(QPalette::WindowText);
    colour.setAlphaF(underMouse() || isSliderDown() ? 0.6f : 0.4f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(QRectF(knob), w / 2.0, w / 2.0);
}

KoCustomScroller* KoCustomScroller::attachOverlay(QAbstractScrollArea* area) {
    auto* scroller = new KoCustomScroller(area);
    QScrollBar* native = area->verticalScrollBar();
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setRange(native->minimum(), native->maximum());
    scroller->setPageStep(native->pageStep());
    scroller->setSingleStep(native->singleStep());
    {
        const QSignalBlocker quiet(scroller);  // placing the knob is no scroll
        scroller->setValue(native->value());
    }
    auto* placer = new KoCustomScrollerPlacer(area, scroller);
    QObject::connect(native, &QScrollBar::rangeChanged, scroller, [scroller, native, placer](int lo, int hi) {
        const QSignalBlocker quiet(scroller);
        scroller->setRange(lo, hi);
        scroller->setPageStep(native->pageStep());
        scroller->setValue(native->value());
        placer->place();
    });
    QObject::connect(native, &QScrollBar::valueChanged, scroller, [scroller](int value) {
        if (scroller->value() != value) scroller->setValue(value);
    });
    QObject::connect(scroller, &QScrollBar::valueChanged, native, [native](int value) {
        if (native->value() != value) native->setValue(value);
    });
    placer->place();
    scroller->animateTo(0, Clock::Duration::zero());
    return scroller;
}

}  // namespace ko
