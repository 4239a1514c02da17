// ko::IAppShell: what the application delegate asks of the facade, the
// business managers and the neighbouring subsystems it drives at launch, on
// URLs, on activation and at the end. AppShell answers it from the facade;
// tests use a recording fake.
//
// Thread affinity: main thread only.
#pragma once

#include "Biz/Framework/INotificationHandler.h"

#include <memory>
#include <string>
#include <vector>

namespace ko {

class IAppShell {
public:
    virtual ~IAppShell() = default;

    // ---- launch and end
    // The IM core's configuration text, for the log.
    virtual std::string koCoreConfigs() = 0;
    // The handlers the notification dispatcher files by name.
    virtual std::vector<std::shared_ptr<INotificationHandler>> notificationHandlers() = 0;
    // Builds the user interface (Facade load).
    virtual void load() = 0;
    virtual bool isLoaded() const = 0;
    // Ends the session (Facade clearSesion).
    virtual void clearSesion() = 0;

    // ---- facts
    virtual bool isLogin() const = 0;
    virtual bool isInMainWindow() const = 0;
    // An update is being installed.
    virtual bool installing() const = 0;
    // The screenshot tool is capturing with at least one capture window open.
    virtual bool isSnipCapturing() const = 0;

    // ---- operations
    virtual void setIsApplicationActive(bool active) = 0;
    // Opens what the URL asks for; false when no chat manager can take it yet.
    virtual bool decodeWebUrlReqeustMessage(const std::string& url) = 0;
};

}  // namespace ko
