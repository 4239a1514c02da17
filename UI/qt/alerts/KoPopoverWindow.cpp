// The popover's drawing: the background and arrow are one path, filled with
// the PopoverSpec's colour and alpha; the text is drawn white in the content area
// (the arrow below it excluded). Sizes are in device-independent pixels, so
// high-DPI screens draw the same shape sharper.
#include "UI/qt/alerts/KoPopoverWindow.h"
#include "UI/qt/alerts/CaptureListing.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace ko {

KoPopoverWindow::KoPopoverWindow(PopoverSpec spec, std::shared_ptr<CaptureExclusion> exclusion)
    : QWidget(nullptr, spec.takesFocus ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                       : Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                             Qt::WindowDoesNotAcceptFocus),
      m_spec(std::move(spec)),
      m_exclusion(std::move(exclusion)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, !m_spec.takesFocus);
    if (!m_spec.takesFocus) setFocusPolicy(Qt::NoFocus);
    const double arrow = m_spec.hasArrow ? m_spec.arrowHeight : 0;
    setFixedSize(static_cast<int>(std::ceil(m_spec.contentSize.width)),
                 static_cast<int>(std::ceil(m_spec.contentSize.height + arrow)));
    setWindowTitle(QString::fromStdString(m_spec.text));
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                     [this](Qt::ApplicationState state) {
                         if (state != Qt::ApplicationActive && isVisible()) fadeOut();
                     });
}

KoPopoverWindow::~KoPopoverWindow() {
    unlistForCapture(m_exclusion, this);
}

void KoPopoverWindow::orderFront() {
    if (m_fade) m_fade->stop();
    setWindowOpacity(1.0);
    show();
    raise();
    if (m_spec.takesFocus) activateWindow();
    updateExclusion();
}

void KoPopoverWindow::fadeOut() {
    if (!isVisible() || isFading()) return;
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(kFadeMilliseconds);
        m_fade->setStartValue(1.0);
        m_fade->setEndValue(0.0);
        QObject::connect(m_fade, &QVariantAnimation::valueChanged, this,
                         [this](const QVariant& value) { setWindowOpacity(value.toDouble()); });
        QObject::connect(m_fade, &QVariantAnimation::finished, this, [this] { hide(); });
    }
    m_fade->start();
}

void KoPopoverWindow::closeNow() {
    if (m_fade) m_fade->stop();
    hide();
}

bool KoPopoverWindow::isFading() const {
    return m_fade && m_fade->state() == QAbstractAnimation::Running;
}

void KoPopoverWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content(0, 0, m_spec.contentSize.width, m_spec.contentSize.height);
    QPainterPath shape;
    shape.addRoundedRect(content, m_spec.cornerRadius, m_spec.cornerRadius);
    if (m_spec.hasArrow) {
        const double middle = content.width() / 2;
        QPainterPath arrow;
        arrow.moveTo(middle - m_spec.arrowWidth / 2, content.bottom() - 1);
        arrow.lineTo(middle + m_spec.arrowWidth / 2, content.bottom() - 1);
        arrow.lineTo(middle, content.bottom() + m_spec.arrowHeight);
        arrow.closeSubpath();
        shape = shape.united(arrow);
    }
    const std::uint32_t rgb = m_spec.backgroundRgb;
    QColor background((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    background.setAlphaF(static_cast<float>(m_spec.backgroundAlpha));
    painter.fillPath(shape, background);

    QFont font = QApplication::font();
    font.setPointSizeF(m_spec.fontPointSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(m_spec.text));
}

void KoPopoverWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && m_spec.takesFocus && isVisible() && !isActiveWindow())
        fadeOut();
}

void KoPopoverWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    updateExclusion();
}

void KoPopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    unlistForCapture(m_exclusion, this);
}

void KoPopoverWindow::updateExclusion() {
    if (!m_exclusion || !m_spec.sharingNone || !isVisible()) return;
    listForCapture(m_exclusion, this, geometry());
}

}  // namespace ko
