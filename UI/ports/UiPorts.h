// ko::UiPorts: what the running toolkit lends the toolkit-free user interface.
// The program installs them once, on the main thread, before the user
// interface loads; tests install fakes. Every member may be null, and code
// that uses one copes with its absence (a null view factory: no windows).
//
// Thread affinity: installed and read on the main thread.
#pragma once

#include "Biz/interfaces/IDelayStatisticLog.h"
#include "Biz/interfaces/ILocalizedStrings.h"
#include "UI/logic/MainMenuModel.h"
#include "UI/logic/interfaces/IShortcutHandler.h"
#include "UI/ports/CaptureExclusion.h"
#include "UI/ports/IAlertPresenter.h"
#include "UI/ports/IApplicationPort.h"
#include "UI/ports/IMainThread.h"
#include "UI/ports/INotifier.h"
#include "UI/ports/IRelaunchPort.h"
#include "UI/ports/ISound.h"
#include "UI/ports/IViewFactory.h"
#include "UI/ports/IWindowFactory.h"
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
    // Work handed to the main thread; null: MainThread over the main queue.
    std::shared_ptr<IMainThread> mainThread;
    // Other subsystems' window controllers; null: the standard WindowFactory.
    std::shared_ptr<IWindowFactory> windows;
    // Delivered desktop notifications; null: NullNotifier.
    std::shared_ptr<INotifier> notifier;
    // Ending the process with a relaunch; null: the request is only logged.
    std::shared_ptr<IRelaunchPort> relaunch;
    // The logger's delayed statistics; null: the record is only logged.
    std::shared_ptr<IDelayStatisticLog> delayStatistics;
    // Alerts, toasts, the emotion bubble and window shakes; null: alerts
    // answer nothing and are only logged, popovers are not shown.
    std::shared_ptr<IAlertPresenter> alerts;
    // Alert sounds; null: silence.
    std::shared_ptr<ISound> sound;
    // Windows kept out of screen capture; null: none is kept out.
    std::shared_ptr<CaptureExclusion> captureExclusion;
    // The global hot keys; null: none are registered.
    std::shared_ptr<IShortcutHandler> shortcuts;
};

// Replaces the installed ports (tests reinstall between cases).
void installUiPorts(UiPorts ports);
const UiPorts& uiPorts();

// The installed member, or its stand-in when none is installed.
IMainThread& mainThread();
IWindowFactory& windowFactory();
INotifier& notifier();

}  // namespace ko
