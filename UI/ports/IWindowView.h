// ko::IWindowView: what a window controller asks of its window, whatever the
// toolkit. The Qt side implements it with a top-level widget; tests with a
// fake. A controller whose view factory has no view for it works without one
// and answers its queries with zero values.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/ports/Geometry.h"

#include <functional>
#include <optional>
#include <string>

namespace ko {

class IWindowView {
public:
    virtual ~IWindowView() = default;

    // Shows the window without taking the focus from another window.
    virtual void show() = 0;
    // Shows the window, raises it above the application's other windows and
    // gives it the keyboard focus (the key window).
    virtual void showAndMakeKey() = 0;
    // Hides the window; it keeps its state and may be shown again.
    virtual void close() = 0;
    // Places the window in the middle of the visible area of its screen.
    virtual void center() = 0;

    virtual bool isVisible() const = 0;
    // The window holds the application's keyboard focus.
    virtual bool isKey() const = 0;
    virtual bool isMinimized() const = 0;

    // The frame, decorations excluded.
    virtual Rect frame() const = 0;
    // Moves and resizes at once, without animation, and repaints.
    virtual void setFrame(const Rect& frame) = 0;
    // The full area and the visible area (menu bars, panels and docks left
    // out) of the screen that holds the window; nothing when it has none.
    virtual std::optional<Rect> screenFrame() const = 0;
    virtual std::optional<Rect> screenVisibleFrame() const = 0;

    virtual void setTitle(const std::string& title) = 0;
    // Called on the main thread when the user closes the window (not on close()).
    virtual void setClosedHandler(std::function<void()> handler) = 0;
};

}  // namespace ko
