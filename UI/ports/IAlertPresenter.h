// ko::IAlertPresenter: how the coordinator shows transient feedback, whatever
// the toolkit: alerts (as a sheet on a window or application-modal), popover
// windows (toasts and the collected-emotion bubble), and the key-frame move
// of a window that shakes it. The coordinator decides what is shown where and
// for how long; the presenter only draws.
//
// Alerts are never run in a nested event loop: presentAlert() returns at once
// and the completion runs later on the main thread, once, with the answer
// (1 the default button, 0 the alternate button).
//
// Thread affinity: main thread only; completions run on the main thread.
#pragma once

#include "UI/ports/Geometry.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ko {

class IWindowView;

// One alert: a bold message text, a default button, an optional alternate
// button and an informative text shown verbatim (never used as a format).
struct AlertContent {
    std::string messageText;
    std::string defaultButton;
    // Empty: the alert has one button.
    std::string alternateButton;
    std::string informativeText;
    // The window sharing type of the alert's own window: 0 keeps it out of
    // screen capture and sharing, 1 (the default) lets it be captured.
    int sharingType = 1;

    bool hasAlternateButton() const { return !alternateButton.empty(); }
    friend bool operator==(const AlertContent&, const AlertContent&) = default;
};

// Where an alert attaches.
struct AlertAttachment {
    enum class Kind {
        // Modal for `window` only (a sheet); the rest of the application goes on.
        kSheet,
        // Modal for the whole application; `window`, when set, is its parent.
        kApplicationModal,
    };
    Kind kind = Kind::kApplicationModal;
    std::shared_ptr<IWindowView> window;
};

// The settings of one popover window: a frameless window drawing one line of
// white text centred on a rounded, translucent background, optionally with an
// arrow at the middle of its bottom edge.
struct PopoverSpec {
    std::string text;
    // The content area (text and background), arrow excluded.
    Size contentSize;
    double fontPointSize = 14;
    std::uint32_t backgroundRgb = 0x000000;  // 0xRRGGBB
    double backgroundAlpha = 0.7;
    double cornerRadius = 6;
    bool hasArrow = false;
    double arrowWidth = 0;
    double arrowHeight = 0;
    // Above every ordinary and full-screen window (the screen-saver level).
    bool staysOnTop = true;
    // Keep it out of screen capture and sharing.
    bool sharingNone = false;
    // Take the keyboard focus when shown; a popover that takes it closes
    // (fading) when it loses it or the application becomes inactive.
    bool takesFocus = false;
};

// One popover window. Its frame is the content size plus, with an arrow, the
// arrow's height below it.
class IPopover {
public:
    virtual ~IPopover() = default;

    virtual Rect frame() const = 0;
    virtual void setOrigin(const Point& origin) = 0;
    // Shows it in front of every other window (taking the focus only when the
    // spec asks for it).
    virtual void orderFront() = 0;
    virtual bool isVisible() const = 0;
    // Fades it out, then hides it.
    virtual void close() = 0;
    // Hides it at once, without fading.
    virtual void closeNow() = 0;
};

class IAlertPresenter {
public:
    using Completion = std::function<void(int answer)>;

    virtual ~IAlertPresenter() = default;

    // Shows `alert` as `where` says and returns at once; `completion` (may be
    // empty) runs once with the answer when the user has answered.
    virtual void presentAlert(const AlertContent& alert, const AlertAttachment& where,
                              Completion completion) = 0;
    // A new, hidden popover window.
    virtual std::shared_ptr<IPopover> makePopover(const PopoverSpec& spec) = 0;
    // The width in points of `text` on one line in the system font of
    // `pointSize`.
    virtual double textWidth(const std::string& text, double pointSize) const = 0;
    // Moves the window's origin through `keyFrames`, evenly spaced over
    // `duration`, without changing its size.
    virtual void animateWindowOrigin(const std::shared_ptr<IWindowView>& window, std::vector<Point> keyFrames,
                                     std::chrono::milliseconds duration) = 0;
};

}  // namespace ko
