// Until the facade and the coordinator take over, start-up shows the main
// window with its placeholder login view.
#include "UI/logic/Startup.h"

#include "UI/ports/UiPorts.h"
#include "UI/ports/views/IV2ChatWindowView.h"

#include <memory>

namespace ko {
namespace {

std::shared_ptr<IWindowView>& mainWindow() {
    static std::shared_ptr<IWindowView> window;
    return window;
}

}  // namespace

void loadUserInterface() {
    const UiPorts& ports = uiPorts();
    if (!ports.views || mainWindow()) return;
    mainWindow() = ports.views->makeWindowView("V2ChatWindowController");
    if (!mainWindow()) return;
    if (auto chat = std::dynamic_pointer_cast<IV2ChatWindowView>(mainWindow())) {
        const std::string name = ports.strings ? ports.strings->localizedString("global_ProductName") : "";
        chat->showLoginPlaceholder(name.empty() || name == "global_ProductName" ? "ZantoKo" : name);
    }
    mainWindow()->center();
    mainWindow()->showAndMakeKey();
    if (ports.application) ports.application->activateIgnoringOtherApps();
}

void clearUserInterface() {
    if (mainWindow()) mainWindow()->close();
    mainWindow().reset();
}

}  // namespace ko
