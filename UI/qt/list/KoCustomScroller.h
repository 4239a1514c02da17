// ko::KoCustomScroller: the thin overlay scroll bar of the application's
// lists. It draws only its knob (no track), floats over the right edge of its
// scroll area's viewport without taking width from the content, shows itself
// on every scroll and while the pointer is on it, and fades out over 0.3 s
// 1.5 s after the last scroll, or at once when the pointer leaves. Under an
// always-visible policy it never fades.
//
// The opacity is worked out from the user interface's clock, so a manual
// clock in tests decides it exactly; a Qt timer only repaints while it moves.
//
// Thread affinity: GUI thread only.
#pragma once

#include "platform/Clock.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cstdint>

namespace ko {

class KoCustomScroller : public QScrollBar {
public:
    static constexpr Clock::Duration kFadeDelay = std::chrono::milliseconds(1500);
    static constexpr Clock::Duration kFadeOutDuration = std::chrono::milliseconds(300);
    static constexpr Clock::Duration kShowDuration = std::chrono::milliseconds(250);
    static constexpr Clock::Duration kEnterDuration = std::chrono::milliseconds(100);

    explicit KoCustomScroller(QWidget* parent = nullptr);
    ~KoCustomScroller() override;

    // 1: the small size; anything else the regular size.
    std::int64_t sizeType() const { return m_sizeType; }
    void setSizeType(std::int64_t type);
    // Always-on: never fades; always-off: never shown; as-needed: fades.
    Qt::ScrollBarPolicy policy() const { return m_policy; }
    void setPolicy(Qt::ScrollBarPolicy policy);

    // The opacity now, 0 to 1.
    double opacity() const;
    // The knob's width in pixels for the size type.
    int knobWidth() const;

    // The content scrolled: show, and fade out 1.5 s from now.
    void noteScrolled();
    void fadeOut();

    // Replaces the area's own vertical scroll bar by an overlay scroller kept
    // in step with it; the area's content then takes its full width.
    static KoCustomScroller* attachOverlay(QAbstractScrollArea* area);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void animateTo(double target, Clock::Duration duration);
    void cancelFadeOut();

    std::int64_t m_sizeType = 0;
    Qt::ScrollBarPolicy m_policy = Qt::ScrollBarAsNeeded;
    // Opacity animation: from m_from at m_start to m_to at m_start + m_duration.
    double m_from = 0;
    double m_to = 0;
    Clock::TimePoint m_start{};
    Clock::Duration m_duration{};
    Clock::TimerId m_fadeTimer = 0;
    QTimer m_repaint;
};

}  // namespace ko
