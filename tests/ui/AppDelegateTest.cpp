// The application delegate against recording fakes of the toolkit host, the
// shell and the coordinator: the launch order, URLs, activation, the quit
// decision as a chain of completions, the termination bookkeeping and the
// menu actions.
#include "UI/logic/AppDelegate.h"

#include "Biz/Log/LogHelper.h"
#include "UI/logic/TcpConnSetting.h"
#include "UiTestKit.h"
#include "platform/MainQueue.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using DelegateTrace = uitest::Trace;

class RecordingHost : public ko::IAppHost {
public:
    RecordingHost(std::shared_ptr<DelegateTrace> trace, ko::UserDefaults& defaults)
        : trace(std::move(trace)), defaults(defaults) {}
    void applyLightPalette() override {
        trace->add("host.lightPalette tooltip=" + std::to_string(defaults.integer("NSInitialToolTipDelay")));
    }
    void setMenuBarVisible(bool visible) override { trace->add("host.menuBar=" + std::to_string(visible)); }
    KeyWindow keyWindow() const override { return key; }
    void requestTerminate() override {
        trace->add("host.requestTerminate");
        if (onTerminate) onTerminate();
    }
    bool presentError(const ko::Error& error) override {
        trace->add("host.presentError " + std::to_string(error.code));
        return errorHandled;
    }
    void showQuitAnywayAlert(const QuitAlert& alert, std::function<void(bool)> answer) override {
        trace->add("host.alert " + alert.quitButton + "/" + alert.cancelButton);
        alertAnswer = std::move(answer);
    }

    std::shared_ptr<DelegateTrace> trace;
    ko::UserDefaults& defaults;
    KeyWindow key;
    bool errorHandled = false;
    std::function<void(bool)> alertAnswer;
    std::function<void()> onTerminate;
};

class RecordingHandler : public ko::INotificationHandler {
public:
    explicit RecordingHandler(std::shared_ptr<DelegateTrace> trace) : trace(std::move(trace)) {}
    std::string getName() const override { return "TestNotification"; }
    void handleNotification(const ko::Notification& n) override { trace->add("handler " + n.name); }
    std::shared_ptr<DelegateTrace> trace;
};

class RecordingShell : public ko::IAppShell {
public:
    explicit RecordingShell(std::shared_ptr<DelegateTrace> trace) : trace(std::move(trace)) {}
    std::string koCoreConfigs() override {
        trace->add("shell.koCoreConfigs");
        if (onCoreConfigs) onCoreConfigs();
        return "core-config-text";
    }
    std::vector<std::shared_ptr<ko::INotificationHandler>> notificationHandlers() override {
        trace->add("shell.notificationHandlers");
        if (onHandlers) onHandlers();
        return {std::make_shared<RecordingHandler>(trace)};
    }
    void load() override {
        trace->add("shell.load");
        loaded = true;
    }
    bool isLoaded() const override { return loaded; }
    void clearSesion() override {
        trace->add("shell.clearSesion");
        if (onClear) onClear();
    }
    bool isLogin() const override { return signedIn; }
    bool isInMainWindow() const override { return inMainWindow; }
    bool installing() const override { return updateInstalling; }
    bool isSnipCapturing() const override { return capturing; }
    void setIsApplicationActive(bool active) override {
        trace->add("shell.active=" + std::to_string(active));
    }
    bool decodeWebUrlReqeustMessage(const std::string& url) override {
        if (!hasDecoder) return false;
        trace->add("shell.decode " + url);
        return true;
    }

    std::shared_ptr<DelegateTrace> trace;
    bool loaded = false, signedIn = false, inMainWindow = false, updateInstalling = false, capturing = false;
    bool hasDecoder = true;
    std::function<void()> onClear, onCoreConfigs, onHandlers;
};

class RecordingCoordinator : public ko::IAppCoordinator {
public:
    explicit RecordingCoordinator(std::shared_ptr<DelegateTrace> trace) : trace(std::move(trace)) {}
    void showWindows() override { trace->add("ui.showWindows"); }
    void reopenApp() override { trace->add("ui.reopenApp"); }
    void activeCurrentChat() override { trace->add("ui.activeCurrentChat"); }
    void setIsHidden(bool hidden) override { trace->add("ui.isHidden=" + std::to_string(hidden)); }
    bool isWirelessCastGoing() override { return castGoing; }
    void exitCheckWirelessCast(Answer a) override { check("cast", std::move(a)); }
    void exitCheckFileTransfer(Answer a) override { check("fileTransfer", std::move(a)); }
    void exitCheckVoip(Answer a) override { check("voip", std::move(a)); }
    void exitCheckSuperConf(Answer a) override { check("superConf", std::move(a)); }
    void exitCheckSmartDevice(Answer a) override { check("smartDevice", std::move(a)); }
    void showPreferenceWindow() override { trace->add("ui.showPreferenceWindow"); }
    void showUpdateKoWindowWithIsManual(bool m) override {
        trace->add("ui.showUpdate manual=" + std::to_string(m));
    }
    void startFeedBackChatWindow() override { trace->add("ui.feedback"); }
    void showHelpCenter() override { trace->add("ui.help"); }
    void restartSelf(const std::string& tips) override { trace->add("ui.restartSelf " + tips); }

    // Checks answer later, as managers do: the test releases them.
    void check(const std::string& name, Answer answer) {
        trace->add("check." + name);
        pending.push_back(std::move(answer));
    }
    void answerNext(bool goOn) {
        ASSERT_FALSE(pending.empty());
        auto answer = std::move(pending.front());
        pending.erase(pending.begin());
        answer(goOn);
    }

    std::shared_ptr<DelegateTrace> trace;
    bool castGoing = false;
    std::vector<Answer> pending;
};

class RecordingCrashCapture : public ko::ICrashCapture {
public:
    explicit RecordingCrashCapture(std::shared_ptr<DelegateTrace> trace) : trace(std::move(trace)) {}
    void setupExceptionHandler() override { trace->add("crash.setup"); }
    void needShowCrashWindow(bool show) override { trace->add("crash.prompt=" + std::to_string(show)); }
    std::shared_ptr<DelegateTrace> trace;
};

class FakeDocumentStore : public ko::IAppDocumentStore {
public:
    bool commitEditing() override { return commits; }
    bool hasChanges() const override { return changes; }
    std::optional<ko::Error> save() override { return saveError; }
    bool commits = true, changes = true;
    std::optional<ko::Error> saveError;
};

bool loggedLine(const kotest::LogCapture& log, const std::string& text, int level = -1) {
    for (const auto& line : log.lines())
        if (line.message.find(text) != std::string::npos && (level < 0 || line.level == level)) return true;
    return false;
}

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove(defaultsFile);
        ko::MainQueue::adoptCurrentThreadAsMain();
        deps.host = host;
        deps.shell = shell;
        deps.coordinator = coordinator;
        deps.crashCapture = crash;
        deps.clock = clock;
        deps.defaults = &defaults;
        deps.center = &center;
        deps.osRelease = kotest::dataRoot() / "no-os-release";
        deps.executable = kotest::dataRoot() / "no-program";
        deps.mediaPlugin = kotest::dataRoot() / "no-plugin";
        deps.systemInfo.proc = kotest::dataRoot() / "no-proc";
    }
    std::shared_ptr<ko::AppDelegate> make() { return ko::AppDelegate::create(deps); }
    // The decision's answer (nullopt while it has not come).
    ko::AppDelegate::QuitDecision recordInto(std::optional<bool>& out) {
        return [&out](bool terminate) {
            EXPECT_FALSE(out.has_value()) << "the decision answered twice";
            out = terminate;
        };
    }

    std::shared_ptr<DelegateTrace> trace = std::make_shared<DelegateTrace>();
    fs::path defaultsFile = kotest::dataRoot() / "app-delegate-defaults.json";
    ko::UserDefaults defaults{defaultsFile};
    ko::NotificationCenter center;
    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>(trace, defaults);
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>(trace);
    std::shared_ptr<RecordingCoordinator> coordinator = std::make_shared<RecordingCoordinator>(trace);
    std::shared_ptr<RecordingCrashCapture> crash = std::make_shared<RecordingCrashCapture>(trace);
    ko::AppDelegate::Dependencies deps;
};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrderAndTheSystemRecordNeverOnTheMainThread) {
    kotest::LogCapture log;
    std::atomic<int> systemInfoOnMain{-1};
    deps.systemInfo.onStart = [&](bool onMain) { systemInfoOnMain = onMain ? 1 : 0; };
    ASSERT_TRUE(ko::MainQueue::isMainThread());
    const auto delegate = make();
    delegate->applicationDidFinishLaunching();

    EXPECT_EQ(trace->all(),
              (std::vector<std::string>{"crash.setup", "host.lightPalette tooltip=500", "shell.koCoreConfigs",
                                        "shell.notificationHandlers", "shell.load"}));
    // The log lines of steps 4 to 6, in order.
    std::vector<std::string> wanted = {"=======App Did Finish Launching=======",
                                       "启动信息 OS:unknown Version:", "应用xattr:", "core-config-text"};
    std::size_t next = 0;
    for (const auto& line : log.lines())
        if (next < wanted.size() && line.message.find(wanted[next]) != std::string::npos) ++next;
    EXPECT_EQ(next, wanted.size()) << "missing or out of order: "
                                   << (next < wanted.size() ? wanted[next] : "");

    // Step 8: the dispatcher is registered on the centre.
    ASSERT_NE(delegate->notificationDispatcher(), nullptr);
    center.post("TestNotification");
    EXPECT_TRUE(trace->has("handler TestNotification"));

    ASSERT_TRUE(ko::MainQueue::runUntil([&] { return systemInfoOnMain >= 0; }, 5s));
    EXPECT_EQ(systemInfoOnMain, 0);

    // Step 7: the termination observer runs the bookkeeping once.
    center.post(ko::AppDelegate::kWillTerminateNotification);
    center.post(ko::AppDelegate::kWillTerminateNotification);
    const auto all = trace->all();
    EXPECT_EQ(std::count(all.begin(), all.end(), "shell.clearSesion"), 1);
    EXPECT_TRUE(trace->has("crash.prompt=0"));
    EXPECT_FALSE(delegate->notificationDispatcher()->isRegistered());
}

TEST_F(AppDelegateTest, TheTerminationObserverComesAfterTheCoreConfigurationAndBeforeTheDispatcher) {
    // A termination announced at step 6 finds no observer; one at step 8 runs
    // the bookkeeping, before the facade has loaded.
    shell->onCoreConfigs = [&] { center.post(ko::AppDelegate::kWillTerminateNotification); };
    shell->onHandlers = [&] { center.post(ko::AppDelegate::kWillTerminateNotification); };
    make()->applicationDidFinishLaunching();
    EXPECT_EQ(trace->all(),
              (std::vector<std::string>{"crash.setup", "host.lightPalette tooltip=500", "shell.koCoreConfigs",
                                        "shell.notificationHandlers", "crash.prompt=0", "shell.load"}));
}

TEST_F(AppDelegateTest, TerminationBeforeLoadNeverClearsTheSession) {
    const auto delegate = make();
    delegate->appWillTerminate();
    EXPECT_FALSE(trace->has("shell.clearSesion"));
    EXPECT_TRUE(trace->has("crash.prompt=0"));
    EXPECT_EQ(defaults.integer("LastExitCostTime"), 0);
    EXPECT_TRUE(defaults.object("LastExitCostTime").has_value());
}

TEST_F(AppDelegateTest, TheExitCostIsStoredInWholeMillisecondsTruncated) {
    kotest::LogCapture log;
    shell->loaded = true;
    shell->onClear = [&] { clock->advance(1999600us); };
    make()->appWillTerminate();
    EXPECT_EQ(defaults.integer("LastExitCostTime"), 1999);
    EXPECT_TRUE(loggedLine(log, "终于退出了,耗时:2.000s"));
    EXPECT_TRUE(loggedLine(log, "开始退出Ko"));
    // The value is on disk, not only in memory.
    EXPECT_EQ(ko::UserDefaults(defaultsFile).integer("LastExitCostTime"), 1999);
}

TEST_F(AppDelegateTest, UrlsGoToTheChatManagerWhenSignedInAndWaitOtherwise) {
    const auto delegate = make();
    delegate->handleURLEvent("ko://first");
    delegate->handleURLEvent("ko://second");
    EXPECT_EQ(defaults.string("KoWebUrlRequest"), "ko://second");
    {
        kotest::LogCapture log;
        delegate->handleURLEvent("");
        EXPECT_TRUE(loggedLine(log, "empty link ignored", ko::LogHelper::kWarning));
        EXPECT_EQ(defaults.string("KoWebUrlRequest"), "ko://second");
    }
    const auto all = trace->all();
    EXPECT_EQ(std::count(all.begin(), all.end(), "ui.showWindows"), 2);
    EXPECT_FALSE(trace->has("shell.decode ko://first"));

    shell->signedIn = true;
    delegate->handleURLEvent("ko://third");
    EXPECT_TRUE(trace->has("shell.decode ko://third"));
    EXPECT_EQ(defaults.string("KoWebUrlRequest"), "ko://second");

    // Signed in, but no chat manager takes links yet: the link waits, never lost.
    shell->hasDecoder = false;
    delegate->handleURLEvent("ko://fourth");
    EXPECT_EQ(defaults.string("KoWebUrlRequest"), "ko://fourth");
}

TEST_F(AppDelegateTest, ActivationWhileCapturingOnlyLogs) {
    kotest::LogCapture log;
    shell->capturing = true;
    make()->applicationDidBecomeActive();
    EXPECT_TRUE(trace->all().empty());
    EXPECT_TRUE(loggedLine(log, "applicationDidBecomeActive 截图中", ko::LogHelper::kInfo));
}

TEST_F(AppDelegateTest, BecomingActiveAndResigningTellTheConversationsAndTheSearchField) {
    const auto delegate = make();
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(trace->all(),
              (std::vector<std::string>{"shell.active=1", "ui.activeCurrentChat", "host.menuBar=1"}));

    auto window = std::shared_ptr<ko::IWindowView>(reinterpret_cast<ko::IWindowView*>(0x10), [](auto*) {});
    host->key = {window, 7, "Chats"};
    bool searchFieldTold = false;
    center.addObserver("KSearchFieldResignActive", [&](const ko::Notification&) { searchFieldTold = true; });
    kotest::LogCapture log;
    delegate->applicationWillResignActive();
    delegate->applicationDidResignActive();
    EXPECT_EQ(delegate->lastKeyWindow(), window);
    EXPECT_TRUE(loggedLine(log, "applicationWillResignActive lastKeyWindow=[id=7 title=Chats]"));
    EXPECT_TRUE(trace->has("ui.isHidden=1"));
    EXPECT_TRUE(trace->has("shell.active=0"));
    EXPECT_TRUE(searchFieldTold);
    window.reset();
    EXPECT_EQ(delegate->lastKeyWindow(), nullptr) << "held weakly";
}

TEST_F(AppDelegateTest, ACastIsCheckedFirstAndItsYesAsksToQuitAnew) {
    const auto delegate = make();
    coordinator->castGoing = true;
    std::optional<bool> first, second;
    host->onTerminate = [&] { delegate->requestQuit(recordInto(second)); };
    delegate->requestQuit(recordInto(first));
    EXPECT_EQ(first, false);
    EXPECT_EQ(trace->all(), (std::vector<std::string>{"check.cast"}));
    coordinator->castGoing = false;
    coordinator->answerNext(true);
    EXPECT_TRUE(trace->has("host.requestTerminate"));
    EXPECT_EQ(second, true);
}

TEST_F(AppDelegateTest, ACastCheckAnsweringNoKeepsRunning) {
    const auto delegate = make();
    coordinator->castGoing = true;
    std::optional<bool> decision;
    delegate->requestQuit(recordInto(decision));
    coordinator->answerNext(false);
    EXPECT_EQ(decision, false);
    EXPECT_FALSE(trace->has("host.requestTerminate"));
}

TEST_F(AppDelegateTest, AnInstallingUpdateRefusesWithAWarningOnly) {
    kotest::LogCapture log;
    shell->updateInstalling = true;
    shell->signedIn = shell->inMainWindow = true;
    std::optional<bool> decision;
    make()->requestQuit(recordInto(decision));
    EXPECT_EQ(decision, false);
    EXPECT_TRUE(trace->all().empty()) << "no check, no dialog";
    EXPECT_TRUE(loggedLine(log, "升级安装中，不允许手动退出--->", ko::LogHelper::kWarning));
}

TEST_F(AppDelegateTest, TheFourExitChecksRunInOrderOnlyInTheMainWindowAndStopAtTheFirstNo) {
    const std::vector<std::string> order = {"check.fileTransfer", "check.voip", "check.superConf",
                                            "check.smartDevice"};
    struct Case {
        const char* name;
        bool signedIn, inMainWindow;
        int noAt;  // the check answering NO; -1 none
        std::vector<std::string> asked;
        bool terminate;
    };
    const std::vector<Case> cases = {
        {"signed out", false, false, -1, {}, true},
        {"signed in before the main window", true, false, -1, {}, true},
        {"all answer yes", true, true, -1, order, true},
        {"file transfer says no", true, true, 0, {order[0]}, false},
        {"conference says no", true, true, 2, {order[0], order[1], order[2]}, false},
        {"smart device says no", true, true, 3, order, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        trace->events.clear();
        coordinator->pending.clear();
        shell->signedIn = c.signedIn;
        shell->inMainWindow = c.inMainWindow;
        std::optional<bool> decision;
        const auto delegate = make();
        delegate->requestQuit(recordInto(decision));
        for (int i = 0; !decision && !coordinator->pending.empty(); ++i) {
            EXPECT_FALSE(decision.has_value()) << "answered before the checks";
            coordinator->answerNext(i != c.noAt);
        }
        EXPECT_EQ(trace->all(), c.asked);
        EXPECT_EQ(decision, c.terminate);
        EXPECT_TRUE(coordinator->pending.empty());
    }
}

TEST_F(AppDelegateTest, ADocumentStoreThatFailsToSaveAsksAndCancelKeepsRunning) {
    const auto store = std::make_shared<FakeDocumentStore>();
    store->saveError = ko::Error("YOUR_ERROR_DOMAIN", 9999, "Failed to initialize the store");
    deps.makeDocumentStore = [store] { return store; };
    const auto delegate = make();

    std::optional<bool> before;
    delegate->requestQuit(recordInto(before));
    EXPECT_EQ(before, true) << "a store never made is not saved";

    ASSERT_EQ(delegate->documentStore(), store);
    for (const bool quitAnyway : {false, true}) {
        SCOPED_TRACE(quitAnyway);
        std::optional<bool> decision;
        delegate->requestQuit(recordInto(decision));
        EXPECT_FALSE(decision.has_value()) << "waits for the alert";
        EXPECT_TRUE(trace->has("host.alert Quit anyway/Cancel"));
        ASSERT_TRUE(host->alertAnswer);
        host->alertAnswer(quitAnyway);
        EXPECT_EQ(decision, quitAnyway);
    }

    host->errorHandled = true;
    trace->events.clear();
    std::optional<bool> handled;
    delegate->requestQuit(recordInto(handled));
    EXPECT_EQ(handled, false);
    EXPECT_EQ(trace->all(), (std::vector<std::string>{"host.presentError 9999"}));

    store->commits = false;
    std::optional<bool> uncommitted;
    delegate->requestQuit(recordInto(uncommitted));
    EXPECT_EQ(uncommitted, false);

    store->commits = true;
    store->changes = false;
    std::optional<bool> clean;
    delegate->requestQuit(recordInto(clean));
    EXPECT_EQ(clean, true);
}

TEST_F(AppDelegateTest, ResetOfTheServerSettingRewritesTheFileAndAlwaysRestarts) {
    const auto file = ko::TcpConnSetting::filePath();
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc) << "ENABLE=1\nHOST=10.0.0.9\nPORT=8443\n";
    const auto delegate = make();
    delegate->resetTcpConnSetting();
    std::ifstream in(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "ENABLE=0\nHOST=10.0.0.9\nPORT=8443");
    EXPECT_TRUE(trace->has("ui.restartSelf appDelegate_ResetTCPConfigOKTips"));

    fs::remove(file);
    trace->events.clear();
    delegate->resetTcpConnSetting();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(trace->has("ui.restartSelf appDelegate_ResetTCPConfigOKTips"));
}

TEST_F(AppDelegateTest, MenuActionsReachTheCoordinatorAndItsWindowsCannotBeClosed) {
    const auto delegate = make();
    kotest::LogCapture log;
    EXPECT_FALSE(delegate->windowShouldClose());
    EXPECT_TRUE(loggedLine(log, "windowShouldClose", ko::LogHelper::kDebug));
    delegate->updatePreference();
    delegate->showUpdateWindow();
    delegate->feedBackCenter();
    delegate->showHelpCenter();
    EXPECT_TRUE(delegate->applicationShouldHandleReopen());
    EXPECT_EQ(trace->all(), (std::vector<std::string>{"ui.showPreferenceWindow", "ui.showUpdate manual=1",
                                                      "ui.feedback", "ui.help", "ui.reopenApp"}));
}

}  // namespace
