// The application delegate. Everything runs on the main thread; the quit
// decision is a chain of completions, so a manager that answers on its own
// queue after posting to the main thread never deadlocks against it.
#include "UI/logic/AppDelegate.h"

#include "Biz/Log/LogHelper.h"
#include "UI/logic/AppVersionCheck.h"
#include "UI/logic/MediaPluginLink.h"
#include "UI/logic/TcpConnSetting.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace ko {
namespace {

using ExitCheck = void (IAppCoordinator::*)(IAppCoordinator::Answer);

// The exit checks of a signed-in user in the main window, in the order asked.
constexpr std::array<ExitCheck, 4> kExitChecks = {
    &IAppCoordinator::exitCheckFileTransfer,
    &IAppCoordinator::exitCheckVoip,
    &IAppCoordinator::exitCheckSuperConf,
    &IAppCoordinator::exitCheckSmartDevice,
};

}  // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(Dependencies dependencies) {
    return std::shared_ptr<AppDelegate>(new AppDelegate(std::move(dependencies)));
}

AppDelegate::AppDelegate(Dependencies dependencies) : m_deps(std::move(dependencies)) {
    if (!m_deps.clock) m_deps.clock = Clock::defaultClock();
    if (!m_deps.defaults) m_deps.defaults = &UserDefaults::standard();
    if (!m_deps.center) m_deps.center = &NotificationCenter::defaultCenter();
    if (m_deps.executable.empty()) m_deps.executable = AppVersionCheck::executablePath();
    if (m_deps.mediaPlugin.empty())
        m_deps.mediaPlugin = MediaPluginLink::bundledPluginPath(m_deps.executable);
}

AppDelegate::~AppDelegate() {
    if (m_terminateToken) m_deps.center->removeObserver(m_terminateToken);
}

std::string AppDelegate::text(const std::string& key) const {
    return m_deps.localized ? m_deps.localized(key) : key;
}

// ---- launch

void AppDelegate::applicationDidFinishLaunching() {
    m_deps.crashCapture->setupExceptionHandler();
    m_deps.defaults->setObject(kToolTipDelayKey, kToolTipDelayMs);
    m_deps.host->applyLightPalette();
    KO_LOG(LogHelper::kInfo, "=======App Did Finish Launching=======");
    checkOSVersionAndKoVersion();
    if (AppVersionCheck::isUnsupportedSystem()) {
        KO_LOG(LogHelper::kError, "this system is not supported; quitting");
        m_deps.host->requestTerminate();
        return;
    }
    KO_LOG(LogHelper::kInfo, m_deps.shell->koCoreConfigs());
    addNotification();
    m_notificationDispatcher =
        std::make_shared<NotificationDispatcher>(m_deps.shell->notificationHandlers(), *m_deps.center);
    m_notificationDispatcher->registerNotificationHandlers();
    m_deps.shell->load();
    UserSystemInfo::printUserSystemInfo(m_deps.systemInfo);
    checkAndInstallKoMediaPlugin();
}

void AppDelegate::checkOSVersionAndKoVersion() {
    AppVersionCheck::checkOSVersionAndKoVersion(m_deps.osRelease, m_deps.executable);
}

void AppDelegate::addNotification() {
    if (m_terminateToken) return;
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    m_terminateToken = m_deps.center->addObserver(kWillTerminateNotification, [weak](const Notification&) {
        if (const auto self = weak.lock()) self->appWillTerminate();
    });
}

void AppDelegate::checkAndInstallKoMediaPlugin() {
    MediaPluginLink::checkAndInstallKoMediaPlugin(m_deps.mediaPlugin, *m_deps.defaults);
}

// ---- URLs, activation, reopen

void AppDelegate::handleURLEvent(const std::string& url) {
    if (url.empty()) {
        // An empty link must not replace one that is still waiting.
        KO_LOG(LogHelper::kWarning, "handleURLEvent: empty link ignored");
        return;
    }
    KO_LOG(LogHelper::kInfo, "handleURLEvent:" + url);
    if (m_deps.shell->isLogin() && m_deps.shell->decodeWebUrlReqeustMessage(url)) return;
    // Before sign-in (or while no chat manager takes links) the link waits for
    // the chat manager to replay it once the recent conversations are loaded.
    m_deps.coordinator->showWindows();
    m_deps.defaults->setObject(kWebUrlRequestKey, url);
    m_deps.defaults->synchronize();
}

void AppDelegate::applicationDidBecomeActive() {
    KO_LOG(LogHelper::kDebug, "applicationDidBecomeActive");
    if (m_deps.shell->isSnipCapturing()) {
        KO_LOG(LogHelper::kInfo, "applicationDidBecomeActive 截图中");
        return;
    }
    m_deps.shell->setIsApplicationActive(true);
    m_deps.coordinator->activeCurrentChat();
    m_deps.host->setMenuBarVisible(true);
}

void AppDelegate::applicationWillResignActive() {
    const auto key = m_deps.host->keyWindow();
    m_lastKeyWindow = key.window;
    KO_LOG(LogHelper::kInfo, "applicationWillResignActive lastKeyWindow=[id=" + std::to_string(key.number) +
                                 " title=" + key.title + "]");
}

void AppDelegate::applicationDidResignActive() {
    m_deps.coordinator->setIsHidden(true);
    m_deps.shell->setIsApplicationActive(false);
    m_deps.center->post(kSearchFieldResignActive);
}

bool AppDelegate::applicationShouldHandleReopen() {
    m_deps.coordinator->reopenApp();
    return true;
}

// ---- quit decision

void AppDelegate::requestQuit(QuitDecision decision) {
    if (m_deps.coordinator->isWirelessCastGoing()) {
        std::weak_ptr<AppDelegate> weak = weak_from_this();
        m_deps.coordinator->exitCheckWirelessCast([weak](bool goOn) {
            const auto self = weak.lock();
            if (self && goOn) self->m_deps.host->requestTerminate();
        });
        decision(false);
        return;
    }
    if (m_deps.shell->installing()) {
        KO_LOG(LogHelper::kWarning, "升级安装中，不允许手动退出--->");
        decision(false);
        return;
    }
    if (m_deps.shell->isLogin() && m_deps.shell->isInMainWindow()) {
        runExitChecks(0, std::move(decision));
        return;
    }
    finishQuitDecision(std::move(decision));
}

void AppDelegate::runExitChecks(std::size_t next, QuitDecision decision) {
    if (next == kExitChecks.size()) {
        finishQuitDecision(std::move(decision));
        return;
    }
    std::weak_ptr<AppDelegate> weak = weak_from_this();
    auto answer = [weak, next, decision = std::move(decision)](bool goOn) mutable {
        const auto self = weak.lock();
        if (!self || !goOn) {
            decision(false);
            return;
        }
        self->runExitChecks(next + 1, std::move(decision));
    };
    (m_deps.coordinator.get()->*kExitChecks[next])(std::move(answer));
}

void AppDelegate::finishQuitDecision(QuitDecision decision) {
    if (!m_documentStore) {
        decision(true);
        return;
    }
    if (!m_documentStore->commitEditing()) {
        KO_LOG(LogHelper::kWarning,
               "AppDelegate:applicationShouldTerminate unable to commit editing to terminate");
        decision(false);
        return;
    }
    if (!m_documentStore->hasChanges()) {
        decision(true);
        return;
    }
    const auto error = m_documentStore->save();
    if (!error) {
        decision(true);
        return;
    }
    if (m_deps.host->presentError(*error)) {
        decision(false);
        return;
    }
    IAppHost::QuitAlert alert{
        text("Could not save changes while quitting. Quit anyway?"),
        text("Quitting now will lose any changes you have made since the last successful save"),
        text("Quit anyway"), text("Cancel")};
    m_deps.host->showQuitAnywayAlert(alert, std::move(decision));
}

// ---- termination

void AppDelegate::appWillTerminate() {
    if (m_terminated) return;
    m_terminated = true;
    LogHelper::synclogWithLevel(LogHelper::kInfo, LogHelper::tag(__func__, __LINE__), "开始退出Ko");
    m_deps.crashCapture->needShowCrashWindow(false);
    const auto start = m_deps.clock->now();
    if (m_notificationDispatcher) m_notificationDispatcher->unregisterNotificationHandlers();
    if (m_deps.shell->isLoaded()) m_deps.shell->clearSesion();
    const auto elapsed = m_deps.clock->now() - start;
    char seconds[64];
    std::snprintf(seconds, sizeof seconds, "%.3f", std::chrono::duration<double>(elapsed).count());
    KO_LOG(LogHelper::kInfo, std::string("终于退出了,耗时:") + seconds + "s");
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    m_deps.defaults->setObject(kLastExitCostTimeKey, static_cast<long long>(milliseconds));
    m_deps.defaults->synchronize();
    LogHelper::flushLog();
}

bool AppDelegate::windowShouldClose() {
    KO_LOG(LogHelper::kDebug, "windowShouldClose");
    return false;
}

// ---- menu actions

void AppDelegate::updatePreference() {
    m_deps.coordinator->showPreferenceWindow();
}

void AppDelegate::showUpdateWindow() {
    m_deps.coordinator->showUpdateKoWindowWithIsManual(true);
}

void AppDelegate::feedBackCenter() {
    m_deps.coordinator->startFeedBackChatWindow();
}

void AppDelegate::showHelpCenter() {
    m_deps.coordinator->showHelpCenter();
}

void AppDelegate::resetTcpConnSetting() {
    TcpConnSetting::reset(TcpConnSetting::filePath());
    m_deps.coordinator->restartSelf(text("appDelegate_ResetTCPConfigOKTips"));
}

std::shared_ptr<IAppDocumentStore> AppDelegate::documentStore() {
    if (!m_documentStore && m_deps.makeDocumentStore) m_documentStore = m_deps.makeDocumentStore();
    return m_documentStore;
}

void AppDelegate::saveAction() {
    const auto store = documentStore();
    if (!store) return;
    if (!store->commitEditing())
        KO_LOG(LogHelper::kWarning, "AppDelegate:saveAction unable to commit editing before saving");
    if (const auto error = store->save()) m_deps.host->presentError(*error);
}

}  // namespace ko
