// Placeholder window controllers: only their window is real.
#include "UI/logic/PendingWindowControllers.h"

#include "UI/ports/UiPorts.h"

namespace ko {

std::shared_ptr<IWindowView> makePendingWindowView(const std::string& className) {
    const auto& views = uiPorts().views;
    return views ? views->makeWindowView(className) : nullptr;
}

}  // namespace ko
