#include "UI/ports/UiPorts.h"

namespace ko {
namespace {

UiPorts& installed() {
    static UiPorts ports;
    return ports;
}

}  // namespace

void installUiPorts(UiPorts ports) {
    installed() = std::move(ports);
}

const UiPorts& uiPorts() {
    return installed();
}

}  // namespace ko
