// The logo: a rounded tile with a speech bubble holding three dots. Every
// measure is a fraction of the tile's side, so the drawing scales with the
// device pixel ratio instead of being stretched from a bitmap.
#include "UI/qt/ProductLogo.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QRectF>

#include <algorithm>

namespace ko {

void ProductLogo::paint(QPainter& painter, const QRectF& bounds, const QPalette& palette) {
    const qreal side = std::min(bounds.width(), bounds.height());
    if (side <= 0) return;
    const QRectF tile(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    painter.setBrush(palette.color(QPalette::Highlight));
    painter.drawRoundedRect(tile, side * 0.22, side * 0.22);

    // The bubble: a rounded body and a tail at its lower left.
    const QRectF body(tile.left() + side * 0.2, tile.top() + side * 0.24, side * 0.6, side * 0.42);
    QPainterPath bubble;
    bubble.addRoundedRect(body, side * 0.12, side * 0.12);
    QPainterPath tail;
    tail.moveTo(body.left() + side * 0.12, body.bottom() - side * 0.02);
    tail.lineTo(body.left() + side * 0.08, body.bottom() + side * 0.14);
    tail.lineTo(body.left() + side * 0.28, body.bottom() - side * 0.02);
    tail.closeSubpath();
    painter.setBrush(palette.color(QPalette::HighlightedText));
    painter.drawPath(bubble.united(tail));

    painter.setBrush(palette.color(QPalette::Highlight));
    const qreal dot = side * 0.08;
    for (int i = -1; i <= 1; ++i) {
        const QPointF centre(body.center().x() + i * side * 0.15, body.center().y());
        painter.drawEllipse(centre, dot / 2 * 1.2, dot / 2 * 1.2);
    }
    painter.restore();
}

QIcon ProductLogo::icon(const QPalette& palette) {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, QRectF(0, 0, size, size), palette);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace ko
