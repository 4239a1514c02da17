// The delegate's services from the facade. Every manager call goes through
// ko::guarded, so a missing manager answers its zero value.
#include "UI/logic/AppShell.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/Environment.h"
#include "Biz/interfaces/ILoginStateForUI.h"
#include "UI/logic/ChatManager.h"
#include "UI/logic/Facade.h"
#include "UI/logic/UIManager.h"
#include "UI/logic/interfaces/IWebUrlRequestDecoder.h"

namespace ko {

std::string AppShell::koCoreConfigs() {
    return Environment::koCoreConfigs();
}

void AppShell::load() {
    Facade::sharedInstance().load();
}

bool AppShell::isLoaded() const {
    return Facade::sharedInstance().isLoaded();
}

void AppShell::clearSesion() {
    Facade::sharedInstance().clearSesion();
}

bool AppShell::isLogin() const {
    const auto state = std::dynamic_pointer_cast<ILoginStateForUI>(Facade::sharedInstance().loginManager());
    return guarded(state, &ILoginStateForUI::isLogin);
}

bool AppShell::isInMainWindow() const {
    return guarded(Facade::sharedInstance().loginManager(), &ILoginManagerForUI::isInMainWindow);
}

bool AppShell::installing() const {
    return guarded(Facade::sharedInstance().koUpdateManager(), &IKoUpdateManagerForUI::installing);
}

void AppShell::setIsApplicationActive(bool active) {
    guarded(Facade::sharedInstance().conversationManager(),
            &IConversationManagerForUI::setIsApplicationActive, active);
}

bool AppShell::decodeWebUrlReqeustMessage(const std::string& url) {
    const auto decoder =
        std::dynamic_pointer_cast<IWebUrlRequestDecoder>(Facade::sharedInstance().chatManager());
    if (!decoder) return false;
    decoder->decodeWebUrlReqeustMessage(url);
    return true;
}

void AppCoordinator::showWindows() {
    guarded(UIManager::sharedInstance(), &UIManager::showWindows);
}

void AppCoordinator::reopenApp() {
    guarded(UIManager::sharedInstance(), &UIManager::reopenApp);
}

void AppCoordinator::activeCurrentChat() {
    guarded(UIManager::sharedInstance(), &UIManager::activeCurrentChat);
}

void AppCoordinator::setIsHidden(bool hidden) {
    guarded(UIManager::sharedInstance(), &UIManager::setIsHidden, hidden);
}

void AppCoordinator::showPreferenceWindow() {
    guarded(UIManager::sharedInstance(), [](UIManager& ui) { ui.showPreferenceWindow(); });
}

void AppCoordinator::showUpdateKoWindowWithIsManual(bool isManual) {
    KO_LOG(LogHelper::kInfo, std::string("update check asked, manual=") + (isManual ? "1" : "0") +
                                 "; the update windows are not available yet");
}

void AppCoordinator::startFeedBackChatWindow() {
    KO_LOG(LogHelper::kInfo, "feedback asked; the feedback chat is not available yet");
}

void AppCoordinator::showHelpCenter() {
    KO_LOG(LogHelper::kInfo, "help centre asked; the help centre is not available yet");
}

void AppCoordinator::restartSelf(const std::string& tips) {
    KO_LOG(LogHelper::kInfo, "restartSelf: " + tips);
    guarded(UIManager::sharedInstance(), &UIManager::terminateAndLaunchNewInstance);
}

}  // namespace ko
