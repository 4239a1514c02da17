// The main window's placeholder controller: the window and its login view.
#include "UI/logic/V2ChatWindowController.h"

#include "UI/ports/UiPorts.h"

namespace ko {
namespace {

std::string productName() {
    static constexpr const char* kKey = "global_ProductName";
    const auto& strings = uiPorts().strings;
    const std::string text = strings ? strings->localizedString(kKey) : std::string();
    // A table without the key answers the key itself.
    return text.empty() || text == kKey ? V2ChatWindowController::kFallbackProductName : text;
}

}  // namespace

V2ChatWindowController::V2ChatWindowController() {
    if (const auto& views = uiPorts().views) m_window = views->makeWindowView(kClassName);
    if (auto chat = std::dynamic_pointer_cast<IV2ChatWindowView>(m_window))
        chat->showLoginPlaceholder(productName());
}

void V2ChatWindowController::showWindow() {
    if (m_window) m_window->showAndMakeKey();
}

void V2ChatWindowController::close() {
    if (m_window) m_window->close();
}

}  // namespace ko
