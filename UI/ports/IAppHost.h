// ko::IAppHost: what the application delegate needs of the running toolkit:
// the light palette, the menu bar, the window that holds the focus, a new quit
// request, error presentation and the "Quit anyway" alert. The Qt side
// implements it over QApplication; tests record the calls.
//
// Nothing here blocks: the alert answers through its completion, so no call
// runs a nested event loop.
//
// Thread affinity: main thread only; completions run on the main thread.
#pragma once

#include "UI/ports/IWindowView.h"
#include "platform/Error.h"

#include <functional>
#include <memory>
#include <string>

namespace ko {

class IAppHost {
public:
    // The window that held the focus when asked; number is the toolkit's
    // window id (0 when none), title its caption.
    struct KeyWindow {
        std::weak_ptr<IWindowView> window;
        int number = 0;
        std::string title;
    };
    // Texts of the quit-anyway alert, already localised.
    struct QuitAlert {
        std::string message;
        std::string informativeText;
        std::string quitButton;
        std::string cancelButton;
    };

    virtual ~IAppHost() = default;

    // Uses the light palette whatever the desktop's colour scheme.
    virtual void applyLightPalette() = 0;
    virtual void setMenuBarVisible(bool visible) = 0;
    // The window with the focus now (empty when none).
    virtual KeyWindow keyWindow() const = 0;
    // Asks the application to quit again; the quit decision runs anew.
    virtual void requestTerminate() = 0;
    // Shows the error to the user; true when the presentation handled it
    // (the caller then goes no further).
    virtual bool presentError(const Error& error) = 0;
    // Shows the alert and returns at once; `answer` receives true for the
    // quit button, false for Cancel.
    virtual void showQuitAnywayAlert(const QuitAlert& alert, std::function<void(bool quit)> answer) = 0;
};

}  // namespace ko
