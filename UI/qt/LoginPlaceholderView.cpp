// The placeholder login view. Sizes are in device-independent pixels and the
// drawing is vector-only, so a high device pixel ratio gives sharp edges.
#include "UI/qt/LoginPlaceholderView.h"

#include "UI/qt/ProductLogo.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

namespace ko {
namespace {

constexpr qreal kLogoSide = 96;    // px
constexpr qreal kNameGap = 20;     // px between the logo and the name
constexpr qreal kRingMargin = 12;  // px around the content
constexpr qreal kNameScale = 1.8;  // of the widget's font

}  // namespace

LoginPlaceholderView::LoginPlaceholderView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

void LoginPlaceholderView::setProductName(const QString& name) {
    m_productName = name;
    setAccessibleName(name);
    updateGeometry();
    update();
}

QFont LoginPlaceholderView::nameFont() const {
    QFont result = font();
    result.setPointSizeF(result.pointSizeF() * kNameScale);
    result.setWeight(QFont::DemiBold);
    return result;
}

QRectF LoginPlaceholderView::contentRect() const {
    const QFontMetricsF metrics(nameFont());
    const qreal textWidth = metrics.horizontalAdvance(m_productName);
    const qreal width = std::max(kLogoSide, textWidth);
    const qreal height = kLogoSide + kNameGap + metrics.height();
    return QRectF((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

QSize LoginPlaceholderView::sizeHint() const {
    const QRectF content = contentRect();
    return QSize(static_cast<int>(content.width() + 4 * kRingMargin),
                 static_cast<int>(content.height() + 4 * kRingMargin));
}

void LoginPlaceholderView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF content = contentRect();

    const QRectF logo(content.center().x() - kLogoSide / 2, content.top(), kLogoSide, kLogoSide);
    ProductLogo::paint(painter, logo, palette());

    painter.setFont(nameFont());
    painter.setPen(palette().color(QPalette::WindowText));
    const QRectF nameRect(content.left(), logo.bottom() + kNameGap, content.width(),
                          content.bottom() - logo.bottom() - kNameGap);
    painter.drawText(nameRect, Qt::AlignHCenter | Qt::AlignTop, m_productName);

    if (m_focusRing) {
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(content.adjusted(-kRingMargin, -kRingMargin, kRingMargin, kRingMargin), 8, 8);
    }
}

void LoginPlaceholderView::focusInEvent(QFocusEvent* event) {
    m_focusRing = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void LoginPlaceholderView::focusOutEvent(QFocusEvent* event) {
    m_focusRing = false;
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace ko
