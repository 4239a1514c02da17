// The end of a session: logging out, being kicked off, closing the secondary
// windows, relaunching, and the coordinator's side of self-update.
//
// A relaunch never runs a shell. With the restart script intact (its MD5 is
// the one fixed at build time) the new process is
//     /bin/bash <restart.sh> <pid> <program>
// and otherwise the program itself
//     <program> --relaunch-after-pid <pid>
// Both wait for <pid> to end before the new instance takes the
// single-instance lock. The relaunch port starts that process from the
// termination bookkeeping, so a quit the user cancels leaves no child behind.
//
// The manual update check shows its checking window only when the answer
// takes longer than half a second: a one-shot timer opens it, and the answer
// cancels the timer. The timer's id doubles as the "check running" mark that
// makes a second click start nothing.
#include "Biz/Log/LogHelper.h"
#include "UI/logic/DictionaryValues.h"
#include "UI/logic/Facade.h"
#include "UI/logic/RestartScriptDigest.h"
#include "UI/logic/UIManager.h"
#include "UI/ports/UiPorts.h"
#include "platform/Hex.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace ko {
namespace {

const nlohmann::ordered_json* sessionDictionary(const std::any& data) {
    const auto* json = std::any_cast<nlohmann::ordered_json>(&data);
    return json && json->is_object() ? json : nullptr;
}

// The file's MD5 as 32 lowercase digits; empty when it cannot be read.
std::string sessionFileDigest(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return {};
    return Hex::md5(bytes.str(), Hex::kLower).value_or(std::string{});
}

using Ending = UIManager::KickOffSheet::Ending;

const UIManager::KickOffSheet kForceKick{"uiManager_ForceKick", "global_OK", nullptr, Ending::relaunch};
const UIManager::KickOffSheet kTokenTimeout{"uiManager_Kouss_Timeout", "global_OK", nullptr,
                                            Ending::relaunch};
const UIManager::KickOffSheet kBlocked{"uiManager_Account_Blocked", "global_OK", nullptr, Ending::relaunch};
const UIManager::KickOffSheet kNeedRealName{"loginWindowController_NeedRealName", "appDelegate_relogin",
                                            "global_Cancel", Ending::relaunchOnDefault};
const UIManager::KickOffSheet kLoginByOther{"uiManager_DidLoginByOther", "appDelegate_relogin",
                                            "global_Cancel", Ending::reloginOnDefault};

constexpr long long kReasonTokenTimeout = 50;
constexpr long long kReasonCookieTimeout = 51;
constexpr long long kReasonNeedRealName = 52;

// Re-login results after the logged-in-elsewhere sheet.
constexpr int kReloginWrongPassword = 402;
constexpr int kReloginCookieTimeout = 488;
constexpr int kReloginNeedsVerifyCode[] = {405, 410, 411, 487};

}  // namespace

// The slots of the design's list that this client has so far, in its order:
// chatWindowController, (the information and member-picker windows),
// messageManagerController, contactSelectorController, (cloud files),
// updateKoController, (casting, black list, phone contacts),
// dataMigrationWindowController. A window joins its place as it arrives.
const std::array<UIManager::WindowSlot, 5> UIManager::kCloseAllWindowSlots = {{
    {"chatWindowController",
     [](const UIManager& m) -> std::shared_ptr<IWindowController> { return m.m_chatWindowController; }},
    {"messageManagerController",
     [](const UIManager& m) -> std::shared_ptr<IWindowController> { return m.m_messageManagerController; }},
    {"contactSelectorController",
     [](const UIManager& m) -> std::shared_ptr<IWindowController> { return m.m_contactSelectorController; }},
    {"updateKoController",
     [](const UIManager& m) -> std::shared_ptr<IWindowController> { return m.m_updateKoController; }},
    {"dataMigrationWindowController",
     [](const UIManager& m) -> std::shared_ptr<IWindowController> { return m.m_dataMigration; }},
}};

std::string UIManager::localized(const char* key) const {
    const auto& strings = uiPorts().strings;
    return strings ? strings->localizedString(key) : std::string(key);
}

// ---- closing windows

void UIManager::CloseWindowController(const std::shared_ptr<IWindowController>& controller) {
    const auto window = controller ? controller->window() : nullptr;
    if (window && (window->isVisible() || window->isMinimized())) window->close();
}

void UIManager::CloseAllWindow() {
    KO_LOG(LogHelper::kInfo, "关闭所有弹窗--->");
    for (const auto& slot : kCloseAllWindowSlots) CloseWindowController(slot.get(*this));
    if (const auto& application = uiPorts().application) application->stopModal();
}

void UIManager::onLogoutEventHandler(const void*, const std::any&) {
    onMain([](UIManager& self) { self.CloseAllWindow(); });
}

// ---- kick-off

const UIManager::KickOffSheet& UIManager::kickOffSheetFor(long long reason, long long clearAcc) {
    if (clearAcc == 1) return kForceKick;
    switch (reason) {
        case kReasonTokenTimeout:
        case kReasonCookieTimeout:
            return kTokenTimeout;
        case 4:
        case 5:
        case 6:
        case 11:
            return kBlocked;
        case kReasonNeedRealName:
            return kNeedRealName;
        default:
            return kLoginByOther;
    }
}

void UIManager::onKickedOffEventHandler(const void*, const std::any& data) {
    // Anything but a dictionary counts as reason 0 without clearAcc.
    const auto* dictionary = sessionDictionary(data);
    nlohmann::ordered_json notice = dictionary ? *dictionary : nlohmann::ordered_json::object();
    onMain([notice = std::move(notice)](UIManager& self) { self.handleKickedOff(notice); });
}

void UIManager::handleKickedOff(const nlohmann::ordered_json& data) {
    const long long reason = dictionaryNumber(data, "reason", 0);
    const long long clearAcc = dictionaryNumber(data, "clearAcc", 0);
    KO_LOG(LogHelper::kInfo,
           "被踢下线 reason=" + std::to_string(reason) + " clearAcc=" + std::to_string(clearAcc));

    Facade& facade = Facade::sharedInstance();
    if (const auto conf = guarded(facade.superConfManager(), &ISuperConfManagerForUI::getActiveSuperConf)) {
        conf->stopWithCallback(
            [](const std::optional<Error>&) { KO_LOG(LogHelper::kInfo, "被强踢下线，结束会议"); });
    }
    if (const auto voip = facade.voipManager(); voip && voip->getActiveConferenceCount() > 0)
        voip->stopAllActiveConference();

    const KickOffSheet& sheet = kickOffSheetFor(reason, clearAcc);
    if (&sheet == &kTokenTimeout && reason == kReasonTokenTimeout) {
        guarded(facade.loginManager(), &ILoginManagerForUI::setZtussTimeoutSign, true);
        KO_LOG(LogHelper::kInfo, "ztuss失效被踢(reason==50)");
    }
    auto ended = [weak = weak_from_this(), &sheet](int answer) {
        if (const auto self = weak.lock()) self->endKickOffSheet(sheet, answer);
    };
    showSessionEndSheet(localized(sheet.text), localized("global_SystemTip"), localized(sheet.defaultButton),
                        sheet.alternateButton ? localized(sheet.alternateButton) : std::string(),
                        std::move(ended));
}

void UIManager::showSessionEndSheet(const std::string& text, const std::string& title,
                                    const std::string& defaultButton, const std::string& alternateButton,
                                    std::function<void(int)> handler) {
    if (m_sessionEndAlerts) {
        if (alternateButton.empty())
            m_sessionEndAlerts->showOneButtonAlertWithTips(text, title, defaultButton, std::move(handler));
        else
            m_sessionEndAlerts->showTwoButtonAlertWithTips(text, title, defaultButton, alternateButton,
                                                           std::move(handler));
        return;
    }
    if (!uiPorts().alerts) {
        KO_LOG(LogHelper::kWarning, "no alerts to show \"" + text + "\"; taking its default");
        handler(1);
        return;
    }
    AlertContent alert;
    alert.messageText = title;
    alert.informativeText = text;
    alert.defaultButton = defaultButton;
    alert.alternateButton = alternateButton;
    presentAlert(alert, {AlertAttachment::Kind::kSheet, chatWindow()}, std::move(handler));
}

void UIManager::endKickOffSheet(const KickOffSheet& sheet, int answer) {
    Facade& facade = Facade::sharedInstance();
    if (sheet.ending == Ending::reloginOnDefault) {
        if (answer != 1) return;
        guarded(
            facade.loginManager(), &ILoginManagerForUI::reloginByLastUserStatus,
            [weak = weak_from_this()](const nlohmann::ordered_json& data, const std::optional<Error>& error) {
                mainThread().invoke([weak, data, error] {
                    if (const auto self = weak.lock()) self->handleRelogin(data, error);
                });
            });
        return;
    }
    guarded(facade.cloudFileManager(), &ICloudFileManagerForUI::clearAllFileRequest);
    if (&sheet == &kForceKick) {
        const auto login = facade.loginManager();
        const auto users = guarded(login, &ILoginManagerForUI::appUserManager);
        if (users && users->bClearpassWord()) {
            if (const auto account = users->getAppUserByUid(login->currentUserId()))
                users->clearPassword(*account);
        }
    }
    if (sheet.ending == Ending::relaunchOnDefault && answer != 1) return;
    terminateAndLaunchNewInstance();
}

void UIManager::handleRelogin(const nlohmann::ordered_json& data, const std::optional<Error>& error) {
    const int code = error ? error->code : 0;
    if (code == kReloginWrongPassword) {
        restartSelf(localized("loginWindowController_PasswordError"));
    } else if (std::find(std::begin(kReloginNeedsVerifyCode), std::end(kReloginNeedsVerifyCode), code) !=
               std::end(kReloginNeedsVerifyCode)) {
        if (m_verifyCodeRelogin)
            m_verifyCodeRelogin->reloginWithVeriyCode(*error, data, nullptr);
        else
            KO_LOG(LogHelper::kWarning, "verify code asked for, but no verify-code re-login is installed");
    } else if (code == kReloginCookieTimeout) {
        KO_LOG(LogHelper::kInfo, "登录时候ztuss失效，err=" + error->describe());
        restartSelf(localized("loginWindowController_ztuss_kotoken_timeout"));
    }
}

// ---- relaunch

const char* UIManager::restartScriptDigest() {
    return kRestartScriptMd5;
}

std::vector<std::string> UIManager::relaunchArguments(const std::filesystem::path& script,
                                                      const std::string& storedDigest, long long pid,
                                                      const std::string& appPath) {
    const std::string pidText = std::to_string(pid);
    const std::string digest = sessionFileDigest(script);
    if (!digest.empty() && digest == storedDigest) {
        KO_LOG(LogHelper::kInfo, "重启路径为:" + appPath);
        return {"/bin/bash", script.string(), pidText, appPath};
    }
    KO_LOG(LogHelper::kInfo, "重启文件被篡改，采用原始重启方式--->");
    return {appPath, "--relaunch-after-pid", pidText};
}

void UIManager::terminateAndLaunchNewInstance() {
    CloseAllWindow();
    const auto& relaunch = uiPorts().relaunch;
    if (!relaunch) {
        KO_LOG(LogHelper::kWarning, "relaunch requested, but no relaunch port is installed");
        return;
    }
    const std::string appPath = m_updatedAppPath.empty() ? relaunch->runningProgramPath() : m_updatedAppPath;
    relaunch->terminateAndLaunchNewInstance(
        relaunchArguments(relaunch->restartScriptPath(), restartScriptDigest(), ::getpid(), appPath));
}

void UIManager::restartSelf(const std::string& text) {
    if (m_restartRequested.exchange(true)) return;
    onMain([text](UIManager& self) {
        auto ended = [weak = self.weak_from_this()](int) {
            const auto me = weak.lock();
            if (!me) return;
            guarded(Facade::sharedInstance().cloudFileManager(),
                    &ICloudFileManagerForUI::clearAllFileRequest);
            me->terminateAndLaunchNewInstance();
        };
        self.showSessionEndSheet(text, self.localized("global_SystemTip"), self.localized("global_OK"), {},
                                 std::move(ended));
    });
}

// ---- update checks

nlohmann::ordered_json UIManager::updateWindowData(const nlohmann::ordered_json& result) const {
    const std::string version = dictionaryText(result, "version");
    const bool needDownload =
        guarded(Facade::sharedInstance().koUpdateManager(), &IKoUpdateManagerForUI::checkInstallerPackage,
                std::optional<std::string>(version), nullptr);
    return {{"version", version},
            {"detail", dictionaryText(result, "detail")},
            {"url", dictionaryText(result, "url")},
            {"isNeedDownload", needDownload}};
}

void UIManager::showUpdateKoWindowWithIsManual(bool isManual) {
    const auto updater = Facade::sharedInstance().koUpdateManager();
    if (!updater) {
        KO_LOG(LogHelper::kWarning, "update check asked for, but there is no update manager");
        return;
    }
    if (isManual) {
        if (m_checkUpdateTimer) return;
        const auto& installed = uiPorts().clock;
        const auto clock = installed ? installed : Clock::system();
        m_checkUpdateTimer =
            clock->schedule(clock->now() + kCheckUpdateWindowDelay, [weak = weak_from_this()] {
                mainThread().invoke([weak] {
                    if (const auto self = weak.lock()) self->checkUpdateTimerCallback();
                });
            });
    }
    // Always asked as manual: the once-a-day limit is for the automatic check only.
    updater->checkKoUpdateWithIsManual(
        true, [weak = weak_from_this(), isManual](const nlohmann::ordered_json& result,
                                                  const std::optional<Error>& error) {
            mainThread().invoke([weak, isManual, result, error] {
                if (const auto self = weak.lock()) self->handleUpdateCheck(isManual, result, error);
            });
        });
}

void UIManager::handleUpdateCheck(bool isManual, const nlohmann::ordered_json& result,
                                  const std::optional<Error>& error) {
    if (error) {
        KO_LOG(LogHelper::kWarning, "update check failed: " + error->describe());
        if (isManual) {
            openCheckKoUpdateWindow(true);
            invalidateCheckUpdateTimer();
        }
        return;
    }
    if (!result.is_object()) return;
    if (dictionaryNumber(result, "isNeedUpdate", 0) == 1) {
        if (dictionaryNumber(result, "updateType", 0) != 0 && !isManual) return;
        openKoUpdateWindowWithViewType(0, updateWindowData(result));
    } else {
        openKoUpdateWindowWithViewType(3, nlohmann::ordered_json());
    }
    if (isManual) {
        invalidateCheckUpdateTimer();
        CloseWindowController(m_checkKoUpdateWindowController);
    }
}

void UIManager::checkUpdateTimerCallback() {
    openCheckKoUpdateWindow(false);
}

void UIManager::openCheckKoUpdateWindow(bool failed) {
    if (!m_checkKoUpdateWindowController) {
        m_checkKoUpdateWindowController =
            makeController<ICheckKoUpdateWindowController>("CheckKoUpdateWindowController");
        if (!m_checkKoUpdateWindowController) return;
        if (const auto window = m_checkKoUpdateWindowController->window()) window->center();
    }
    if (!failed) {
        if (const auto window = m_checkKoUpdateWindowController->window()) window->center();
    }
    m_checkKoUpdateWindowController->showWindow();
    m_checkKoUpdateWindowController->setCheckUpdateWindowStatus(failed);
}

void UIManager::invalidateCheckUpdateTimer() {
    if (m_checkUpdateTimer) {
        const auto& clock = uiPorts().clock;
        (clock ? clock : Clock::system())->cancel(m_checkUpdateTimer);
    }
    m_checkUpdateTimer = 0;
}

void UIManager::onDownloadAppFinished(const void*, const std::any&) {
    onMain([](UIManager& self) {
        if (guarded(Facade::sharedInstance().preferenceManager(), &IPreferenceManagerForUI::isAutoUpdate))
            self.showUpdateKoWindowWithIsManual(false);
    });
}

void UIManager::checkUpdate() {
    const auto updater = Facade::sharedInstance().koUpdateManager();
    if (!updater) return;
    updater->checkKoUpdateWithIsManual(false, [weak = weak_from_this()](const nlohmann::ordered_json& result,
                                                                        const std::optional<Error>& error) {
        if (error || !result.is_object() || dictionaryNumber(result, "isNeedUpdate", 0) != 1) return;
        mainThread().invoke([weak, result] {
            if (const auto self = weak.lock()) self->handleAutomaticUpdateCheck(result);
        });
    });
}

void UIManager::handleAutomaticUpdateCheck(const nlohmann::ordered_json& result) {
    Facade& facade = Facade::sharedInstance();
    const auto updater = facade.koUpdateManager();
    if (!updater) return;
    const long long updateType = dictionaryNumber(result, "updateType", -1);
    if (updateType != 0 && updateType != 1) return;
    const auto data = updateWindowData(result);
    const bool needDownload = data.value("isNeedDownload", true);
    if (updateType == 1) {
        // Forced: the next launch installs it before anything else.
        if (needDownload) updater->downloadDmgWithUrl(dictionaryText(result, "url"));
        return;
    }
    if (needDownload && guarded(facade.preferenceManager(), &IPreferenceManagerForUI::isAutoUpdate)) {
        updater->downloadDmgWithUrl(dictionaryText(result, "url"));
        return;
    }
    openKoUpdateWindowWithViewType(0, data);
}

}  // namespace ko
