// ko::ProductLogo: the product's logo, drawn as vector shapes from a palette's
// roles (the tile in Highlight, the speech bubble in HighlightedText), so it
// is sharp at every scale and right in the light and the dark palette.
//
// Thread affinity: GUI thread (painting).
#pragma once

class QIcon;
class QPainter;
class QPalette;
class QRectF;

namespace ko {

class ProductLogo {
public:
    // Paints the logo into the largest square centred in `bounds`.
    static void paint(QPainter& painter, const QRectF& bounds, const QPalette& palette);
    // The logo as an application icon, rendered at the usual icon sizes.
    static QIcon icon(const QPalette& palette);
};

}  // namespace ko
