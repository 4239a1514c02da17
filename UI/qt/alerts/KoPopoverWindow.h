// ko::KoPopoverWindow: the popover window of toasts and the collected-emotion
// bubble: frameless, above every other window, translucent, drawing one line
// of white text centred on a rounded background, with an optional arrow at
// the middle of its bottom edge. It never takes the focus unless its spec
// asks for it; one that does closes (fading) when it loses the focus. Any
// popover closes when the application becomes inactive. While a popover
// asked for "sharing none" is visible, its frame is listed in the capture
// exclusion.
//
// Thread affinity: GUI thread only.
#pragma once

#include "UI/ports/CaptureExclusion.h"
#include "UI/ports/IAlertPresenter.h"

#include <QWidget>

#include <memory>

class QVariantAnimation;

namespace ko {

class KoPopoverWindow : public QWidget {
public:
    static constexpr int kFadeMilliseconds = 200;

    explicit KoPopoverWindow(PopoverSpec spec, std::shared_ptr<CaptureExclusion> exclusion = nullptr);
    ~KoPopoverWindow() override;

    const PopoverSpec& spec() const { return m_spec; }
    // Shown in front with full opacity.
    void orderFront();
    // Fades out, then hides.
    void fadeOut();
    // Hides at once.
    void closeNow();
    bool isFading() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateExclusion();

    PopoverSpec m_spec;
    std::shared_ptr<CaptureExclusion> m_exclusion;
    QVariantAnimation* m_fade = nullptr;
};

}  // namespace ko
