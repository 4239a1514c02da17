#include "UI/ports/UiPorts.h"

#include "UI/logic/WindowFactory.h"
#include "UI/ports/MainThread.h"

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

IMainThread& mainThread() {
    static MainThread standard;
    return installed().mainThread ? *installed().mainThread : standard;
}

IWindowFactory& windowFactory() {
    static WindowFactory standard;
    return installed().windows ? *installed().windows : standard;
}

INotifier& notifier() {
    static NullNotifier none;
    return installed().notifier ? *installed().notifier : none;
}

}  // namespace ko
