// ko::AppShell and ko::AppCoordinator: the program's answers to the
// application delegate's IAppShell and IAppCoordinator, from the facade, its
// managers and its coordinator. What no subsystem offers yet answers as if
// idle: nobody counts as signed in without the login state, the screenshot tool
// never captures, no wireless cast runs, and every busy check lets the quit go on.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IAppCoordinator.h"
#include "UI/logic/interfaces/IAppShell.h"

namespace ko {

class AppShell final : public IAppShell {
public:
    std::string koCoreConfigs() override;
    std::vector<std::shared_ptr<INotificationHandler>> notificationHandlers() override { return {}; }
    void load() override;
    bool isLoaded() const override;
    void clearSesion() override;
    bool isLogin() const override;
    bool isInMainWindow() const override;
    bool installing() const override;
    bool isSnipCapturing() const override { return false; }
    void setIsApplicationActive(bool active) override;
    bool decodeWebUrlReqeustMessage(const std::string& url) override;
};

class AppCoordinator final : public IAppCoordinator {
public:
    void showWindows() override;
    void reopenApp() override;
    void activeCurrentChat() override;
    void setIsHidden(bool hidden) override;
    bool isWirelessCastGoing() override { return false; }
    void exitCheckWirelessCast(Answer answer) override { answer(true); }
    void exitCheckFileTransfer(Answer answer) override { answer(true); }
    void exitCheckVoip(Answer answer) override { answer(true); }
    void exitCheckSuperConf(Answer answer) override { answer(true); }
    void exitCheckSmartDevice(Answer answer) override { answer(true); }
    void showPreferenceWindow() override;
    void showUpdateKoWindowWithIsManual(bool isManual) override;
    void startFeedBackChatWindow() override;
    void showHelpCenter() override;
    // Relaunches at once (the confirming sheet comes with the restart flows).
    void restartSelf(const std::string& tips) override;
};

}  // namespace ko
