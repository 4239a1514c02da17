// Fakes and a fixture for the toolkit-free user interface: recording window
// views and view factory, fake business managers registered under their class
// names, recording ports, and a fixture that gives every test a fresh facade,
// registry and set of ports (a manual clock, a pumped main queue).
#pragma once

#include "Biz/Facade/BaseManager.h"
#include "Biz/Root/BizFacade.h"
#include "Biz/Root/ManagerClassTable.h"
#include "UI/logic/Facade.h"
#include "UI/logic/UIManager.h"
#include "UI/logic/WindowFactory.h"
#include "UI/ports/UiPorts.h"
#include "UI/ports/views/IV2ChatWindowView.h"
#include "platform/MainQueue.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace uitest {

// What the fakes did, in order, across all of them.
struct Trace {
    std::mutex lock;
    std::vector<std::string> events;
    void add(std::string event) {
        std::lock_guard guard(lock);
        events.push_back(std::move(event));
    }
    std::vector<std::string> all() {
        std::lock_guard guard(lock);
        return events;
    }
    bool has(const std::string& event) {
        const auto list = all();
        return std::find(list.begin(), list.end(), event) != list.end();
    }
};

class FakeWindowView : public ko::IV2ChatWindowView {
public:
    FakeWindowView(std::string name, std::shared_ptr<Trace> trace)
        : name(std::move(name)), trace(std::move(trace)) {}

    void show() override {
        visible = true;
        note("show");
    }
    void showAndMakeKey() override {
        visible = true;
        key = true;
        note("showAndMakeKey");
    }
    void close() override {
        visible = false;
        key = false;
        note("close");
    }
    void center() override {
        ++centred;
        if (visibleFrame) {
            rect.x = visibleFrame->x + (visibleFrame->width - rect.width) / 2;
            rect.y = visibleFrame->y + (visibleFrame->height - rect.height) / 2;
        }
        note("center");
    }
    bool isVisible() const override { return visible; }
    bool isKey() const override { return key; }
    bool isMinimized() const override { return minimized; }
    ko::Rect frame() const override { return rect; }
    void setFrame(const ko::Rect& frame) override { rect = frame; }
    std::optional<ko::Rect> screenFrame() const override { return fullFrame; }
    std::optional<ko::Rect> screenVisibleFrame() const override { return visibleFrame; }
    void setTitle(const std::string& title) override { this->title = title; }
    void setClosedHandler(std::function<void()> handler) override { closed = std::move(handler); }
    void showLoginPlaceholder(const std::string& productName) override {
        placeholder = productName;
        note("showLoginPlaceholder");
    }

    const std::string name;
    std::shared_ptr<Trace> trace;
    bool visible = false;
    bool key = false;
    bool minimized = false;
    int centred = 0;
    ko::Rect rect{100, 100, 800, 600};
    std::optional<ko::Rect> fullFrame = ko::Rect{0, 0, 1920, 1080};
    std::optional<ko::Rect> visibleFrame = ko::Rect{0, 30, 1920, 1050};
    std::string title;
    std::string placeholder;
    std::function<void()> closed;

private:
    void note(const char* what) {
        if (trace) trace->add(name + "." + what);
    }
};

class FakeViewFactory : public ko::IViewFactory {
public:
    explicit FakeViewFactory(std::shared_ptr<Trace> trace) : trace(std::move(trace)) {}
    std::shared_ptr<ko::IWindowView> makeWindowView(const std::string& name) override {
        auto view = std::make_shared<FakeWindowView>(name, trace);
        made.push_back(name);
        last[name] = view;
        return view;
    }
    std::shared_ptr<FakeWindowView> view(const std::string& name) const {
        const auto it = last.find(name);
        return it == last.end() ? nullptr : it->second;
    }
    std::shared_ptr<Trace> trace;
    std::vector<std::string> made;
    std::map<std::string, std::shared_ptr<FakeWindowView>> last;
};

// The standard factory, with some names made by the test instead; records
// every name asked for.
class RecordingWindowFactory : public ko::IWindowFactory {
public:
    using Maker = std::function<std::shared_ptr<ko::IWindowController>()>;
    std::shared_ptr<ko::IWindowController> makeWindowController(const std::string& name) override {
        asked.push_back(name);
        const auto it = overrides.find(name);
        return it != overrides.end() ? it->second() : standard.makeWindowController(name);
    }
    int count(const std::string& name) const {
        return static_cast<int>(std::count(asked.begin(), asked.end(), name));
    }

    ko::WindowFactory standard;
    std::map<std::string, Maker> overrides;
    std::vector<std::string> asked;
};

class FakeApplication : public ko::IApplicationPort {
public:
    void activateIgnoringOtherApps() override { ++activations; }
    bool isActive() const override { return activations > 0; }
    void quit(int code) override { exitCode = code; }
    void stopModal() override { ++modalStops; }
    int modalStops = 0;
    int activations = 0;
    std::optional<int> exitCode;
};

class FakeRelaunch : public ko::IRelaunchPort {
public:
    std::string runningProgramPath() const override { return program; }
    std::filesystem::path restartScriptPath() const override { return script; }
    // Records the argument vector and, in `requests`, the program it relaunches.
    void terminateAndLaunchNewInstance(const std::vector<std::string>& argv) override {
        argvs.push_back(argv);
        if (argv.empty()) return;
        requests.push_back(argv.front() == "/bin/bash" ? argv.back() : argv.front());
    }
    std::string program = "/usr/bin/zantoko";
    std::filesystem::path script = "/nonexistent/restart.sh";
    std::vector<std::vector<std::string>> argvs;
    std::vector<std::string> requests;
};

class FakeNotifier : public ko::INotifier {
public:
    explicit FakeNotifier(std::shared_ptr<Trace> trace) : trace(std::move(trace)) {}
    void removeAllDeliveredNotifications() override { trace->add("notifier.removeAll"); }
    std::shared_ptr<Trace> trace;
};

class FakeDelayStatistics : public ko::IDelayStatisticLog {
public:
    void logDelayStatistic(std::string_view op, std::string_view detail) override {
        std::lock_guard guard(lock);
        records.push_back(std::string(op) + ";" + std::string(detail));
    }
    std::vector<std::string> all() {
        std::lock_guard guard(lock);
        return records;
    }
    nlohmann::ordered_json getDelayStatisticLogs() override {
        std::lock_guard guard(lock);
        return stored;
    }
    void removeDelayStatisticLogs() override {
        std::lock_guard guard(lock);
        stored = nlohmann::ordered_json::array();
        ++removals;
    }
    std::mutex lock;
    std::vector<std::string> records;
    // What getDelayStatisticLogs() answers until removed.
    nlohmann::ordered_json stored = nlohmann::ordered_json::array();
    int removals = 0;
};

// ---- fake managers; their knobs live in the scenario, set before load.

struct Scenario {
    std::shared_ptr<Trace> trace = std::make_shared<Trace>();
    bool inMainWindow = false;
    bool kickedOff = false;
    bool onLine = false;
    // What the cloud-resource manager answers for a new custom emotion, and
    // the paths it was given.
    int emotionResult = 0;
    std::vector<std::string> emotionPaths;
    bool manualServer = false;
    bool appActive = false;
    int unansweredCalls = 0;
    // The update record; the fake update manager answers from it as the real
    // one does once its own checks (package, digest, version) have passed.
    std::filesystem::path updateRecord = kotest::dataRoot() / "update" / "KoUpdate.plist";
    // When set, the fake answers this record whatever the file holds.
    std::optional<nlohmann::ordered_json> answeredRecord;
    // The installation's completion, kept for the test to call.
    ko::IKoUpdateManagerForUI::InstallCallback install;
    std::weak_ptr<ko::ICloudFileChatDelegate> chatDelegate;
    std::function<void()> onCloudDelegateSet;
    std::function<void()> onLoginManagerMade;
    std::function<void()> onCheckInstaller;

    // The end of a session: login, saved accounts, conferences, updates.
    std::int64_t currentUid = 0;
    bool clearPasswords = false;
    std::map<std::int64_t, std::string> savedAccounts;
    std::vector<ko::ILoginManagerForUI::ReloginCallback> relogins;
    int activeConferences = 0;
    bool hasSuperConf = false;
    bool autoUpdate = false;
    // Whether the package of an offered version still has to be downloaded.
    bool needDownload = true;
    struct UpdateCheck {
        bool manual;
        ko::IKoUpdateManagerForUI::CheckCallback callback;
    };
    std::vector<UpdateCheck> updateChecks;
    std::optional<ko::KeyboardShortcut> captureShortcut;
    std::optional<ko::KeyboardShortcut> openWndShortcut;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> businessLogs;

    void writeUpdateRecord(const nlohmann::ordered_json& record) const {
        std::filesystem::create_directories(updateRecord.parent_path());
        std::ofstream(updateRecord, std::ios::trunc) << record.dump();
    }
    nlohmann::ordered_json readUpdateRecord() const {
        std::ifstream in(updateRecord);
        return nlohmann::ordered_json::parse(in, nullptr, false);
    }
};

using ScenarioPtr = std::shared_ptr<Scenario>;

class FakeLoginManager : public ko::BaseManager, public ko::ILoginManagerForUI {
public:
    FakeLoginManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "LoginManager"), scenario(std::move(scenario)) {
        if (this->scenario->onLoginManagerMade) this->scenario->onLoginManagerMade();
    }
    std::shared_ptr<ko::EventPort> onLogin() const override { return login; }
    std::shared_ptr<ko::EventPort> onLogout() const override { return logoutPort; }
    std::shared_ptr<ko::EventPort> onKickedOff() const override { return kicked; }
    std::shared_ptr<ko::EventPort> onStatusChange() const override { return status; }
    std::shared_ptr<ko::EventPort> onKotokenOrZtussTimeout() const override { return timeout; }
    bool isInMainWindow() const override { return scenario->inMainWindow; }
    bool isKickedOff() const override { return scenario->kickedOff; }
    bool isOnLine() const override { return scenario->onLine; }
    void logout() override { scenario->trace->add("login.logout"); }
    void setZtussTimeoutSign(bool sign) override {
        scenario->trace->add(std::string("login.ztussSign=") + (sign ? "1" : "0"));
    }
    void reloginByLastUserStatus(ReloginCallback callback) override {
        scenario->trace->add("login.relogin");
        scenario->relogins.push_back(std::move(callback));
    }
    std::int64_t currentUserId() const override { return scenario->currentUid; }
    std::shared_ptr<ko::IKoBMAppUserManager> appUserManager() const override { return appUsers; }

    class AppUsers : public ko::IKoBMAppUserManager {
    public:
        explicit AppUsers(ScenarioPtr scenario) : scenario(std::move(scenario)) {}
        bool bClearpassWord() const override { return scenario->clearPasswords; }
        std::shared_ptr<ko::KoBMAppUser> getAppUserByUid(std::int64_t uid) override {
            const auto it = scenario->savedAccounts.find(uid);
            if (it == scenario->savedAccounts.end()) return nullptr;
            auto user = std::make_shared<ko::KoBMAppUser>();
            user->userId = uid;
            user->loginName = it->second;
            return user;
        }
        std::shared_ptr<ko::KoBMAppUser> getLastAppUser() override { return nullptr; }
        void setAppUser(const ko::KoBMAppUser& user) override {
            scenario->trace->add("appUser.set=" + user.loginName);
        }
        void clearPassword(const ko::KoBMAppUser& user) override {
            scenario->trace->add("appUser.clearPassword=" + user.loginName);
        }
        ScenarioPtr scenario;
    };

    ScenarioPtr scenario;
    const std::shared_ptr<AppUsers> appUsers = std::make_shared<AppUsers>(scenario);
    const std::shared_ptr<ko::EventPort> login = ko::EventPort::create(static_cast<const void*>(this));
    const std::shared_ptr<ko::EventPort> logoutPort = ko::EventPort::create(static_cast<const void*>(this));
    const std::shared_ptr<ko::EventPort> kicked = ko::EventPort::create(static_cast<const void*>(this));
    const std::shared_ptr<ko::EventPort> status = ko::EventPort::create(static_cast<const void*>(this));
    const std::shared_ptr<ko::EventPort> timeout = ko::EventPort::create(static_cast<const void*>(this));
};

class FakePubAccountManager : public ko::BaseManager, public ko::IPubAccountManagerForUI {
public:
    FakePubAccountManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "PublicAccountManager"), scenario(std::move(scenario)) {}
    std::shared_ptr<ko::EventPort> onStaffInfoRefreshed() const override { return staff; }
    std::shared_ptr<ko::EventPort> onUpdateHomePage() const override { return homePage; }
    std::shared_ptr<ko::EventPort> onAppMsgPushNotify() const override { return push; }
    std::shared_ptr<ko::EventPort> onToDoRecvRemind() const override { return todo; }
    void deletePreviewPageHtml() override { scenario->trace->add("pub.deletePreviewPageHtml"); }

    ScenarioPtr scenario;
    const std::shared_ptr<ko::EventPort> staff = ko::EventPort::create(static_cast<const void*>(this));
    const std::shared_ptr<ko::EventPort> homePage = ko::EventPort::create(static_cast<const void*>(this));
    const std::shared_ptr<ko::EventPort> push = ko::EventPort::create(static_cast<const void*>(this));
    const std::shared_ptr<ko::EventPort> todo = ko::EventPort::create(static_cast<const void*>(this));
};

class FakeUpdateManager : public ko::BaseManager, public ko::IKoUpdateManagerForUI {
public:
    FakeUpdateManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "KoUpdateManager"), scenario(std::move(scenario)) {}
    std::shared_ptr<ko::EventPort> onDownloadFinished() const override { return downloaded; }
    std::shared_ptr<ko::EventPort> onUpdateAppNameChanged() const override { return appName; }
    bool checkInstallerPackage(const std::optional<std::string>& version,
                               nlohmann::ordered_json* info) override {
        if (scenario->onCheckInstaller) scenario->onCheckInstaller();
        const auto record =
            scenario->answeredRecord ? *scenario->answeredRecord : scenario->readUpdateRecord();
        if (version && !version->empty()) return scenario->needDownload;
        if (!record.is_object() || record.value("isNeedInstall", 0) != 1) return true;
        if (info) *info = record;
        return false;
    }
    std::filesystem::path getConfigFilePath(bool create) override {
        if (create) std::filesystem::create_directories(scenario->updateRecord.parent_path());
        return scenario->updateRecord;
    }
    void installKoWithCallback(InstallCallback callback) override {
        scenario->trace->add("update.install");
        scenario->install = std::move(callback);
    }
    bool installing() const override { return static_cast<bool>(scenario->install); }
    void checkKoUpdateWithIsManual(bool manual, CheckCallback callback) override {
        scenario->trace->add(std::string("update.check manual=") + (manual ? "1" : "0"));
        scenario->updateChecks.push_back({manual, std::move(callback)});
    }
    void downloadDmgWithUrl(const std::string& url) override {
        scenario->trace->add("update.download " + url);
    }

    ScenarioPtr scenario;
    const std::shared_ptr<ko::EventPort> downloaded = ko::EventPort::create(static_cast<const void*>(this));
    const std::shared_ptr<ko::EventPort> appName = ko::EventPort::create(static_cast<const void*>(this));
};

class FakeServerManager : public ko::BaseManager, public ko::IKoServerManagerForUI {
public:
    FakeServerManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "KoServerManager"), scenario(std::move(scenario)) {}
    bool isManualConfigEnable() const override { return scenario->manualServer; }
    std::int32_t connectionStatus() const override { return 0; }
    const std::shared_ptr<ko::EventPort>& onUserCurrentConnectStatusChange() const override {
        return statusPort;
    }
    std::int32_t getNetworkStatus() const override { return -1; }
    std::optional<std::string> getVQXSessionId() const override { return std::nullopt; }
    void updateLastMouseOrKeyTimestamp() override {}
    void set_retrylogin_interval(const std::string&, std::uint32_t) override {}
    void refreshOnlineDeviceList(DeviceListResult result) override {
        if (result) result(nullptr, ko::Error());
    }
    nlohmann::ordered_json getOnlineDeviceList() override { return nullptr; }
    std::uint64_t currentDbSize() const override { return 0; }
    ScenarioPtr scenario;
    const std::shared_ptr<ko::EventPort> statusPort = ko::EventPort::create(static_cast<const void*>(this));
};

class FakeConversationManager : public ko::BaseManager, public ko::IConversationManagerForUI {
public:
    FakeConversationManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "ConversationManager"), scenario(std::move(scenario)) {}
    bool isApplicationActive() const override { return scenario->appActive; }
    void setIsApplicationActive(bool active) override {
        scenario->appActive = active;
        scenario->trace->add(std::string("conversation.setActive=") + (active ? "1" : "0"));
    }
    void clearSession() override { scenario->trace->add("conversation.clearSession"); }
    ScenarioPtr scenario;
};

class FakeConfRecordManager : public ko::BaseManager, public ko::IConfRecordManagerForUI {
public:
    FakeConfRecordManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "ConfRecordManager"), scenario(std::move(scenario)) {}
    int getUnReadConfRecordUnAnswerCount() const override { return scenario->unansweredCalls; }
    ScenarioPtr scenario;
};

class FakeCloudFileManager : public ko::BaseManager, public ko::ICloudFileManagerForUI {
public:
    FakeCloudFileManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "CloudFileManager"), scenario(std::move(scenario)) {}
    void setChatDelegate(std::weak_ptr<ko::ICloudFileChatDelegate> delegate) override {
        scenario->trace->add("cloudFile.setChatDelegate");
        scenario->chatDelegate = std::move(delegate);
        if (scenario->onCloudDelegateSet) scenario->onCloudDelegateSet();
    }
    void clearAllFileRequest() override { scenario->trace->add("cloudFile.clearAll"); }
    ScenarioPtr scenario;
};

class FakeMessageManager : public ko::BaseManager, public ko::IMessageManager {
public:
    explicit FakeMessageManager(const std::shared_ptr<ko::BizFacadeImp>& imp)
        : BaseManager(imp, "MessageManager") {}
};

class FakeApplicationManager : public ko::BaseManager, public ko::IApplicationManagerForUI {
public:
    explicit FakeApplicationManager(const std::shared_ptr<ko::BizFacadeImp>& imp)
        : BaseManager(imp, "ApplicationManager") {}
};

class FakeVoipManager : public ko::BaseManager, public ko::IVoipManagerForUI {
public:
    FakeVoipManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "VoipManager"), scenario(std::move(scenario)) {}
    int getActiveConferenceCount() override { return scenario->activeConferences; }
    void stopAllActiveConference() override { scenario->trace->add("voip.stopAll"); }
    ScenarioPtr scenario;
};

class FakeSuperConfManager : public ko::BaseManager, public ko::ISuperConfManagerForUI {
public:
    FakeSuperConfManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "SuperConfManager"), scenario(std::move(scenario)) {}
    class Conf : public ko::IKoBMSuperConf {
    public:
        explicit Conf(ScenarioPtr scenario) : scenario(std::move(scenario)) {}
        void stopWithCallback(std::function<void(const std::optional<ko::Error>&)> callback) override {
            scenario->trace->add("superConf.stop");
            if (callback) callback(std::nullopt);
        }
        ScenarioPtr scenario;
    };
    std::shared_ptr<ko::IKoBMSuperConf> getActiveSuperConf() override {
        return scenario->hasSuperConf ? std::make_shared<Conf>(scenario) : nullptr;
    }
    ScenarioPtr scenario;
};

class FakePreferenceManager : public ko::BaseManager, public ko::IPreferenceManagerForUI {
public:
    FakePreferenceManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "PreferenceManager"), scenario(std::move(scenario)) {}
    bool isAutoUpdate() const override { return scenario->autoUpdate; }
    std::optional<ko::KeyboardShortcut> captureShortcut() const override { return scenario->captureShortcut; }
    std::optional<ko::KeyboardShortcut> openWndShortcut() const override { return scenario->openWndShortcut; }
    void loadPreferenceInfo() override { scenario->trace->add("preference.load"); }
    ScenarioPtr scenario;
};

class FakeStatisticManager : public ko::BaseManager, public ko::IStatisticManagerForUI {
public:
    FakeStatisticManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "StatisticManager"), scenario(std::move(scenario)) {}
    void sendBusinessLog(const std::string& key, const nlohmann::ordered_json& param) override {
        scenario->businessLogs.emplace_back(key, param);
    }
    void sendStatisticData(const std::string& op, const std::string& detail) override {
        scenario->trace->add("statistic.data=" + op + "|" + detail);
    }
    void sendCommonEventLog(const std::string& event, const nlohmann::ordered_json& params) override {
        scenario->trace->add("statistic.event=" + event + " " + params.dump());
    }
    void recordLoginStage(const std::string& stage, bool isStart, const nlohmann::ordered_json&) override {
        scenario->trace->add("statistic.stage=" + stage + (isStart ? ":1" : ":0"));
    }
    std::int64_t getAppRunTime() override { return 0; }
    ScenarioPtr scenario;
};

class FakeCloudResourceManager : public ko::BaseManager, public ko::ICloudResourceManagerForUI {
public:
    FakeCloudResourceManager(const std::shared_ptr<ko::BizFacadeImp>& imp, ScenarioPtr scenario)
        : BaseManager(imp, "CloudResourceManager"), scenario(std::move(scenario)) {}
    int addCustomEmotionByFilePath(const std::string& path) override {
        scenario->emotionPaths.push_back(path);
        return scenario->emotionResult;
    }
    ScenarioPtr scenario;
};

// The standard classes with the fakes above in their slots.
inline ko::ManagerClassTable fakeManagerClasses(const ScenarioPtr& scenario) {
    auto table = ko::ManagerClassTable::standard();
    auto withScenario = [&](const char* name, auto tag) {
        using Fake = typename decltype(tag)::type;
        table.set(
            name,
            [scenario](const std::shared_ptr<ko::BizFacadeImp>& imp) -> std::shared_ptr<ko::BaseManager> {
                return std::make_shared<Fake>(imp, scenario);
            });
    };
    withScenario("LoginManager", std::type_identity<FakeLoginManager>{});
    withScenario("PublicAccountManager", std::type_identity<FakePubAccountManager>{});
    withScenario("KoUpdateManager", std::type_identity<FakeUpdateManager>{});
    withScenario("KoServerManager", std::type_identity<FakeServerManager>{});
    withScenario("ConversationManager", std::type_identity<FakeConversationManager>{});
    withScenario("ConfRecordManager", std::type_identity<FakeConfRecordManager>{});
    withScenario("CloudFileManager", std::type_identity<FakeCloudFileManager>{});
    withScenario("VoipManager", std::type_identity<FakeVoipManager>{});
    withScenario("SuperConfManager", std::type_identity<FakeSuperConfManager>{});
    withScenario("PreferenceManager", std::type_identity<FakePreferenceManager>{});
    withScenario("StatisticManager", std::type_identity<FakeStatisticManager>{});
    withScenario("CloudResourceManager", std::type_identity<FakeCloudResourceManager>{});
    table.set("MessageManager", ko::ManagerClassTable::factoryOf<FakeMessageManager>());
    table.set("ApplicationManager", ko::ManagerClassTable::factoryOf<FakeApplicationManager>());
    return table;
}

template <class Fake>
std::shared_ptr<Fake> registryFake(const char* className) {
    const auto registry = ko::BizFacade::sharedInstance().bizFacadeImp();
    return registry ? std::dynamic_pointer_cast<Fake>(registry->managerForClass(className)) : nullptr;
}

// Whether a captured message contains `text`.
inline bool logged(const kotest::LogCapture& log, const std::string& text) {
    for (const auto& line : log.lines())
        if (line.message.find(text) != std::string::npos) return true;
    return false;
}

// Every test starts from an unloaded facade, an empty registry made from the
// fakes, and fresh ports; and leaves them so.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetAll();
        std::filesystem::remove(scenario->updateRecord);
        clock = std::make_shared<ko::ManualClock>();
        views = std::make_shared<FakeViewFactory>(scenario->trace);
        windows = std::make_shared<RecordingWindowFactory>();
        application = std::make_shared<FakeApplication>();
        relaunch = std::make_shared<FakeRelaunch>();
        statistics = std::make_shared<FakeDelayStatistics>();
        menu = std::make_shared<ko::MainMenuModel>();
        ko::UiPorts ports;
        ports.views = views;
        ports.application = application;
        ports.clock = clock;
        ports.mainMenu = menu;
        ports.windows = windows;
        ports.notifier = std::make_shared<FakeNotifier>(scenario->trace);
        ports.relaunch = relaunch;
        ports.delayStatistics = statistics;
        ko::installUiPorts(std::move(ports));
        ko::BizFacade::sharedInstance().setManagerClasses(fakeManagerClasses(scenario));
    }
    void TearDown() override {
        resetAll();
        ko::installUiPorts({});
    }

    static void resetAll() {
        ko::Facade::sharedInstance().resetForTesting();
        ko::BizFacade::sharedInstance().reset();
        ko::BizFacade::sharedInstance().setManagerClasses(ko::ManagerClassTable::standard());
    }
    // Runs what was posted to the main queue.
    static void pump() {
        ko::MainQueue::runUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    static bool pumpUntil(const std::function<bool()>& done) {
        return ko::MainQueue::runUntil(done, std::chrono::seconds(5));
    }
    std::shared_ptr<FakeWindowView> mainView() const { return views->view("V2ChatWindowController"); }
    std::shared_ptr<FakeLoginManager> login() const { return registryFake<FakeLoginManager>("LoginManager"); }
    std::shared_ptr<FakePubAccountManager> pub() const {
        return registryFake<FakePubAccountManager>("PublicAccountManager");
    }
    std::shared_ptr<FakeUpdateManager> updater() const {
        return registryFake<FakeUpdateManager>("KoUpdateManager");
    }

    ScenarioPtr scenario = std::make_shared<Scenario>();
    std::shared_ptr<ko::ManualClock> clock;
    std::shared_ptr<FakeViewFactory> views;
    std::shared_ptr<RecordingWindowFactory> windows;
    std::shared_ptr<FakeApplication> application;
    std::shared_ptr<FakeRelaunch> relaunch;
    std::shared_ptr<FakeDelayStatistics> statistics;
    std::shared_ptr<ko::MainMenuModel> menu;
};

}  // namespace uitest
