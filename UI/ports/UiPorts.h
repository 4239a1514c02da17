// ko::UiPorts: what the running toolkit lends the toolkit-free user interface.
// The program installs them once, on the main thread, before the user
// interface loads; tests install fakes. Every member may be null, and code
// that uses one copes with its absence (a null view factory: no windows).
//
// Thread affinity: installed and read on the main thread.
#pragma once

#include "Biz/interfaces/ILocalizedStrings.h"
#include "UI/logic/MainMenuModel.h"
#include "UI/ports/IApplicationPort.h"
#include "UI/ports/IViewFactory.h"
#include "platform/Clock.h"

#include <memory>

namespace ko {

struct UiPorts {
    std::shared_ptr<IViewFactory> views;
    std::shared_ptr<IApplicationPort> application;
    std::shared_ptr<const ILocalizedStrings> strings;
    // Timers of the user interface; null: the system clock.
    std::shared_ptr<Clock> clock;
    // The main menu the program draws in its menu bar and the coordinator
    // changes; null: no menu bar.
    std::shared_ptr<MainMenuModel> mainMenu;
};

// Replaces the installed ports (tests reinstall between cases).
void installUiPorts(UiPorts ports);
const UiPorts& uiPorts();

}  // namespace ko
