// ko::LoginPlaceholderView: what the main window shows until the login view
// exists: the product's logo above its name, centred. Everything is drawn
// from the widget's palette roles (Window, WindowText, Highlight,
// HighlightedText), so it follows the light and the dark palette.
//
// It is one keyboard focus stop (Tab reaches it; assistive tools read the
// product's name); a focus ring shows when the focus came from the keyboard.
//
// Thread affinity: GUI thread only.
#pragma once

#include <QString>
#include <QWidget>

namespace ko {

class LoginPlaceholderView : public QWidget {
public:
    explicit LoginPlaceholderView(QWidget* parent = nullptr);

    void setProductName(const QString& name);
    const QString& productName() const { return m_productName; }
    // Whether the focus ring is drawn (the focus came by Tab or Backtab).
    bool showsFocusRing() const { return m_focusRing; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The logo and the name together, centred in the widget.
    QRectF contentRect() const;
    QFont nameFont() const;

    QString m_productName;
    bool m_focusRing = false;
};

}  // namespace ko
