// ko::KoCustomScrollView: a scroll area under the overlay scroller, with no
// horizontal scroll bar; `disableScroll` makes it ignore the wheel while code
// may still scroll it. ko::AutoHideScrollBarScrollView: a scroll area that,
// whenever its window is resized, hides its vertical scroll bar when the
// content fits and shows it permanently when it does not.
//
// Widgets are y-down already, so no flipped variants are needed.
//
// Thread affinity: GUI thread only.
#pragma once

#include <QScrollArea>

namespace ko {

class KoCustomScroller;

class KoCustomScrollView : public QScrollArea {
public:
    explicit KoCustomScrollView(QWidget* parent = nullptr);

    bool disableScroll() const { return m_disableScroll; }
    void setDisableScroll(bool disable) { m_disableScroll = disable; }
    KoCustomScroller* scroller() const { return m_scroller; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void initSettings();

    bool m_disableScroll = false;
    KoCustomScroller* m_scroller = nullptr;
};

class AutoHideScrollBarScrollView : public QScrollArea {
public:
    explicit AutoHideScrollBarScrollView(QWidget* parent = nullptr);

    // Whether the vertical scroll bar hides itself (content fits) or stays.
    bool autohidesScrollers() const { return verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOn; }
    // The rule: hide automatically exactly when the content fits the viewport.
    void applyAutoHideRule();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_watchedWindow = nullptr;
};

}  // namespace ko
