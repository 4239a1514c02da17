// ko::IAppCoordinator: the coordinator's operations the application delegate
// calls. AppCoordinator answers it from the facade's UIManager; the busy
// checks and the menu actions whose windows are not built yet answer through
// placeholders there (every check: go on).
//
// Every exit check answers through its completion, exactly once, on the main
// thread: true to go on, false to stop.
//
// Thread affinity: main thread only.
#pragma once

#include <functional>
#include <string>

namespace ko {

class IAppCoordinator {
public:
    using Answer = std::function<void(bool goOn)>;

    virtual ~IAppCoordinator() = default;

    virtual void showWindows() = 0;
    virtual void reopenApp() = 0;
    virtual void activeCurrentChat() = 0;
    virtual void setIsHidden(bool hidden) = 0;

    virtual bool isWirelessCastGoing() = 0;
    virtual void exitCheckWirelessCast(Answer answer) = 0;
    virtual void exitCheckFileTransfer(Answer answer) = 0;
    virtual void exitCheckVoip(Answer answer) = 0;
    virtual void exitCheckSuperConf(Answer answer) = 0;
    virtual void exitCheckSmartDevice(Answer answer) = 0;

    // ---- menu actions
    virtual void showPreferenceWindow() = 0;
    virtual void showUpdateKoWindowWithIsManual(bool isManual) = 0;
    virtual void startFeedBackChatWindow() = 0;
    virtual void showHelpCenter() = 0;
    // A sheet with `tips`; confirming it relaunches the application.
    virtual void restartSelf(const std::string& tips) = 0;
};

}  // namespace ko
