// ko::QtAlertPresenter: the alert presenter of the Qt program: alerts are
// KoAlert dialogs over the widget of the window they attach to (found through
// the view factory; a window without a widget gives an application-modal
// alert), popovers are KoPopoverWindows, window shakes are animations of the
// window's origin.
//
// Thread affinity: GUI thread only.
#pragma once

#include "UI/ports/CaptureExclusion.h"
#include "UI/ports/IAlertPresenter.h"

#include <memory>

namespace ko {

class QtAlertPresenter : public IAlertPresenter {
public:
    explicit QtAlertPresenter(std::shared_ptr<CaptureExclusion> exclusion = nullptr);

    void presentAlert(const AlertContent& alert, const AlertAttachment& where,
                      Completion completion) override;
    std::shared_ptr<IPopover> makePopover(const PopoverSpec& spec) override;
    double textWidth(const std::string& text, double pointSize) const override;
    void animateWindowOrigin(const std::shared_ptr<IWindowView>& window, std::vector<Point> keyFrames,
                             std::chrono::milliseconds duration) override;

private:
    std::shared_ptr<CaptureExclusion> m_exclusion;
};

}  // namespace ko
