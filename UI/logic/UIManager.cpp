// The UI coordinator's state, start-up, gates and listener bindings. The
// windows it answers for are in UIManagerWindows.cpp.
//
// The gates read the update record through the update manager and rewrite it
// in place (a JSON object; written to a temporary file, then renamed). When a
// forced installation fails, the record's "isNeedInstall" is cleared before
// the relaunch: otherwise a package that never installs would be tried again
// at every launch, each ending in a relaunch.
#include "UI/logic/UIManager.h"

#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/Selector_IEventListener.h"
#include "Biz/Log/LogHelper.h"
#include "UI/logic/DictionaryValues.h"
#include "UI/logic/Dock.h"
#include "UI/logic/Facade.h"
#include "UI/logic/StatusBar.h"
#include "UI/ports/UiPorts.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace ko {
namespace {

namespace fs = std::filesystem;

// Sets `key` to `value` in the record file when it reads as a dictionary.
// Answers whether the file was rewritten; failures are logged.
bool rewriteUpdateRecord(const fs::path& path, const char* key, int value) {
    nlohmann::ordered_json record;
    {
        std::ifstream in(path);
        if (!in) {
            KO_LOG(LogHelper::kWarning, "update record unreadable: " + path.string());
            return false;
        }
        record = nlohmann::ordered_json::parse(in, nullptr, false);
    }
    if (!record.is_object()) {
        KO_LOG(LogHelper::kWarning, "update record is not a dictionary: " + path.string());
        return false;
    }
    record[key] = value;
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << record.dump(2);
        if (!out.flush()) {
            KO_LOG(LogHelper::kError, "update record not written: " + temporary.string());
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        KO_LOG(LogHelper::kError, "update record not replaced: " + path.string() + ": " + error.message());
        fs::remove(temporary, error);
        return false;
    }
    return true;
}

template <class Manager>
std::shared_ptr<EventPort> portOf(const std::shared_ptr<Manager>& manager,
                                  std::shared_ptr<EventPort> (Manager::*event)() const) {
    return manager ? ((*manager).*event)() : nullptr;
}

}  // namespace

const UIManager::ListenerBinding UIManager::kAppNameBinding = {
    "koUpdateManager", "onUpdateAppNameChanged",
    [](const Facade& f) {
        return portOf(f.koUpdateManager(), &IKoUpdateManagerForUI::onUpdateAppNameChanged);
    },
    &UIManager::onUpdateAppNameChanged};

const std::array<UIManager::ListenerBinding, 10> UIManager::kListenerBindings = {{
    {"loginManager", "onLogin",
     [](const Facade& f) { return portOf(f.loginManager(), &ILoginManagerForUI::onLogin); },
     &UIManager::onLoginEventHandler},
    {"loginManager", "onLogout",
     [](const Facade& f) { return portOf(f.loginManager(), &ILoginManagerForUI::onLogout); },
     &UIManager::onLogoutEventHandler},
    {"loginManager", "onKickedOff",
     [](const Facade& f) { return portOf(f.loginManager(), &ILoginManagerForUI::onKickedOff); },
     &UIManager::onKickedOffEventHandler},
    {"loginManager", "onStatusChange",
     [](const Facade& f) { return portOf(f.loginManager(), &ILoginManagerForUI::onStatusChange); },
     &UIManager::onStatusChangeHandler},
    {"loginManager", "onKotokenOrZtussTimeout",
     [](const Facade& f) { return portOf(f.loginManager(), &ILoginManagerForUI::onKotokenOrZtussTimeout); },
     &UIManager::onKotokenOrZtussTimeout},
    {"publicAccountManager", "onStaffInfoRefreshed",
     [](const Facade& f) {
         return portOf(f.publicAccountManager(), &IPubAccountManagerForUI::onStaffInfoRefreshed);
     },
     &UIManager::onStaffInfoRefreshedEventHandler},
    {"publicAccountManager", "onUpdateHomePage",
     [](const Facade& f) {
         return portOf(f.publicAccountManager(), &IPubAccountManagerForUI::onUpdateHomePage);
     },
     &UIManager::onUpdateHomePageHandler},
    {"publicAccountManager", "onAppMsgPushNotify",
     [](const Facade& f) {
         return portOf(f.publicAccountManager(), &IPubAccountManagerForUI::onAppMsgPushNotify);
     },
     &UIManager::onAppMsgPushHandler},
    {"koUpdateManager", "onDownloadFinished",
     [](const Facade& f) { return portOf(f.koUpdateManager(), &IKoUpdateManagerForUI::onDownloadFinished); },
     &UIManager::onDownloadAppFinished},
    {"publicAccountManager", "onToDoRecvRemind",
     [](const Facade& f) {
         return portOf(f.publicAccountManager(), &IPubAccountManagerForUI::onToDoRecvRemind);
     },
     &UIManager::onToDoRecvRemind},
}};

std::shared_ptr<UIManager> UIManager::create() {
    struct Made : UIManager {};
    return std::make_shared<Made>();
}

std::shared_ptr<UIManager> UIManager::sharedInstance() {
    return Facade::sharedInstance().uiManager();
}

UIManager::UIManager() : m_forwardMessageQueue(SerialQueue::create(kForwardMessageQueueLabel)) {}

UIManager::~UIManager() {
    // The listeners reach this object's members: end them before the members go.
    disposeResources();
    if (m_checkUpdateTimer) {
        const auto& clock = uiPorts().clock;
        (clock ? clock : Clock::system())->cancel(m_checkUpdateTimer);
    }
    cancelTipToastTimer();
    cancelTipPopoverTimer();
}

void UIManager::load() {
    changeMenuitemStatus(kStatusOffline);
    bindListener(kAppNameBinding);
    if (checkUpdateBeforeAppLoad()) {
        KO_LOG(LogHelper::kInfo, "升级中，不进行后续操作...");
        return;
    }
    if (checkDataMigrationBeforeAppLoad()) {
        KO_LOG(LogHelper::kInfo, "数据迁移，不进行后续操作...");
        guarded(dataMigrationWindowController(), &IDataMigrationWindowController::startDataMigration);
        return;
    }
    if (checkShareImagesFolderMigrationBeforeAppLoad()) {
        KO_LOG(LogHelper::kInfo, "share_msg_images数据迁移，不进行后续操作...");
        guarded(dataMigrationWindowController(),
                &IDataMigrationWindowController::startShareImagesFolderMigration);
        return;
    }
    for (const auto& binding : kListenerBindings) bindListener(binding);

    m_statusBar = std::make_shared<StatusBar>();
    m_statusBar->show();
    m_dockTile = Dock::sharedDock();
    m_dockTile->show();

    setupChatWindow();
    if (const auto window = chatWindow()) window->showAndMakeKey();
    m_isShowBindTipWhenStart = true;
    if (guarded(Facade::sharedInstance().koServerManager(), &IKoServerManagerForUI::isManualConfigEnable)) {
        if (const auto& menu = uiPorts().mainMenu)
            menu->setItemHidden(MainMenuModel::kApplicationMenu, 4, false);
    }
}

void UIManager::clearSesion() {
    CloseAllWindow();
}

void UIManager::bindListener(const ListenerBinding& binding) {
    const auto port = binding.port(Facade::sharedInstance());
    if (!port) {
        KO_LOG(LogHelper::kWarning,
               std::string("not bound: ") + binding.manager + " has no " + binding.event);
        return;
    }
    port->bindEventListener(Selector_IEventListener::create(binding.handler, weak_from_this()), this);
}

void UIManager::onMain(std::function<void(UIManager&)> work) {
    mainThread().invoke([weak = weak_from_this(), work = std::move(work)] {
        if (const auto self = weak.lock()) work(*self);
    });
}

// ---- gates

bool UIManager::checkUpdateBeforeAppLoad() {
    const auto updater = Facade::sharedInstance().koUpdateManager();
    if (!updater) return false;
    nlohmann::ordered_json info;
    if (updater->checkInstallerPackage(std::nullopt, &info) || !info.is_object()) return false;

    if (dictionaryNumber(info, "isIgnore", 0) != 0) {
        // Postponed last time: this launch goes on, the next one asks again.
        rewriteUpdateRecord(updater->getConfigFilePath(true), "isIgnore", 0);
        return false;
    }
    const long long updateType = dictionaryNumber(info, "updateType", -1);
    if (updateType == 1) {
        updater->installKoWithCallback([weak = weak_from_this()](const std::optional<Error>& error) {
            const bool failed = error.has_value();
            mainThread().invoke([weak, failed] {
                if (const auto self = weak.lock()) self->recordUpdateInstallation(failed);
            });
        });
        return true;
    }
    if (updateType != 0) return false;
    if (dictionaryNumber(info, "isNeedAck", 0) == 0) {
        openKoUpdateWindowWithViewType(2, nlohmann::ordered_json::object());
        return true;
    }
    openKoUpdateWindowWithViewType(4, {{"version", dictionaryText(info, "version")},
                                       {"detail", dictionaryText(info, "detail")},
                                       {"url", ""},
                                       {"isNeedDownload", 0}});
    return true;
}

void UIManager::recordUpdateInstallation(bool failed) {
    const char* detail = failed ? "isInstallFail=1" : "isInstallSuccess=1";
    if (const auto& statistics = uiPorts().delayStatistics)
        statistics->logDelayStatistic("op=koUpdate", detail);
    else
        KO_LOG(LogHelper::kWarning, std::string("delayed statistic not kept: op=koUpdate;") + detail);
    if (failed) {
        if (const auto updater = Facade::sharedInstance().koUpdateManager())
            rewriteUpdateRecord(updater->getConfigFilePath(true), "isNeedInstall", 0);
    }
    terminateAndLaunchNewInstance();
}

bool UIManager::checkDataMigrationBeforeAppLoad() {
    return guarded(dataMigrationWindowController(),
                   &IDataMigrationWindowController::checkIsNeedDataMigration);
}

bool UIManager::checkShareImagesFolderMigrationBeforeAppLoad() {
    return guarded(dataMigrationWindowController(),
                   &IDataMigrationWindowController::checkIsNeedShareImagesFolderMigration);
}

// ---- handlers

void UIManager::onUpdateAppNameChanged(const void*, const std::any& data) {
    const auto* path = std::any_cast<std::string>(&data);
    if (!path || path->empty()) return;
    onMain([path = *path](UIManager& self) { self.setUpdatedAppPath(path); });
}

void UIManager::onStatusChangeHandler(const void*, const std::any& data) {
    const auto* info = std::any_cast<nlohmann::ordered_json>(&data);
    if (!info || !info->is_object()) return;
    const int newStatus = static_cast<int>(dictionaryNumber(*info, "newStatus", 0));
    if (newStatus == kStatusOffline)
        guarded(Facade::sharedInstance().publicAccountManager(),
                &IPubAccountManagerForUI::deletePreviewPageHtml);
    changeMenuitemStatus(newStatus);
}

// The handlers below belong to the session, login, push and update flows;
// until those arrive each only notes the event.
#define KO_PENDING_HANDLER(name)                                             \
    void UIManager::name(const void*, const std::any&) {                     \
        KO_LOG(LogHelper::kDebug, #name ": no handling for this event yet"); \
    }

KO_PENDING_HANDLER(onStaffInfoRefreshedEventHandler)
KO_PENDING_HANDLER(onUpdateHomePageHandler)
KO_PENDING_HANDLER(onAppMsgPushHandler)
KO_PENDING_HANDLER(onToDoRecvRemind)

#undef KO_PENDING_HANDLER

// ---- slots made on first use

std::shared_ptr<IWindowController> UIManager::newWindowController(const char* className) {
    return windowFactory().makeWindowController(className);
}

void UIManager::reportMissingController(const char* className) {
    KO_LOG(LogHelper::kError, std::string("window controller unavailable: ") + className);
}

std::shared_ptr<IPreferenceWindowController> UIManager::preferenceWindowController() {
    if (!m_preferenceWindowController)
        m_preferenceWindowController =
            makeController<IPreferenceWindowController>("PreferenceWindowController");
    return m_preferenceWindowController;
}

std::shared_ptr<IDataMigrationWindowController> UIManager::dataMigrationWindowController() {
    if (!m_dataMigration)
        m_dataMigration = makeController<IDataMigrationWindowController>("DataMigrationWindowController");
    return m_dataMigration;
}

std::shared_ptr<IMessageManagerWindowController> UIManager::messageManagerController() {
    if (!m_messageManagerController) {
        m_messageManagerController =
            makeController<IMessageManagerWindowController>("MessageManagerWindowController");
        guarded(m_messageManagerController, &IMessageManagerWindowController::setEmptyHtml);
    }
    return m_messageManagerController;
}

std::shared_ptr<IContactSelectorWindowController> UIManager::contactSelectorController() {
    if (!m_contactSelectorController)
        m_contactSelectorController =
            makeController<IContactSelectorWindowController>("ContactSelectorWindowController");
    return m_contactSelectorController;
}

}  // namespace ko
