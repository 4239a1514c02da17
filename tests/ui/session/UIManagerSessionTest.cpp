// The end of a session: the kick-off table and its re-login results, closing
// every secondary window, the relaunch's argument vector and its once-only
// restart notice, and the manual and automatic update checks with their
// half-second checking window.
#include "../UiTestKit.h"

#include <unistd.h>

#include <thread>

namespace {

using nlohmann::ordered_json;
using uitest::UiTest;

// A sheet the coordinator showed, with its handler kept for the test to answer.
struct SessionSheetRecord {
    std::string text, title, defaultButton, alternateButton;
    ko::ISessionEndAlerts::Handler handler;
};

class SessionFakeAlerts : public ko::ISessionEndAlerts {
public:
    explicit SessionFakeAlerts(std::shared_ptr<uitest::Trace> trace) : trace(std::move(trace)) {}
    void showOneButtonAlertWithTips(const std::string& text, const std::string& title,
                                    const std::string& button, Handler handler) override {
        trace->add("sheet " + text);
        std::lock_guard guard(lock);
        sheets.push_back({text, title, button, "", std::move(handler)});
    }
    void showTwoButtonAlertWithTips(const std::string& text, const std::string& title,
                                    const std::string& defaultButton, const std::string& alternateButton,
                                    Handler handler) override {
        trace->add("sheet " + text);
        std::lock_guard guard(lock);
        sheets.push_back({text, title, defaultButton, alternateButton, std::move(handler)});
    }
    std::size_t count() {
        std::lock_guard guard(lock);
        return sheets.size();
    }
    std::shared_ptr<uitest::Trace> trace;
    std::mutex lock;
    std::vector<SessionSheetRecord> sheets;
};

class SessionFakeVerify : public ko::IVerifyCodeRelogin {
public:
    void reloginWithVeriyCode(const ko::Error& error, const ordered_json& data,
                              std::shared_ptr<ko::IWindowView> window) override {
        codes.push_back(error.code);
        lastData = data;
        hadWindow = window != nullptr;
    }
    std::vector<int> codes;
    ordered_json lastData;
    bool hadWindow = false;
};

// Shows what it is given; reloads only for another version, detail or url.
class SessionFakeUpdateWindow : public ko::IUpdateKoController {
public:
    explicit SessionFakeUpdateWindow(std::shared_ptr<uitest::Trace> trace)
        : view(std::make_shared<uitest::FakeWindowView>("UpdateKoController", trace)) {}
    std::shared_ptr<ko::IWindowView> window() const override { return view; }
    void showWindow() override { view->showAndMakeKey(); }
    void close() override { view->close(); }
    bool isNeedReloadView(const ordered_json& d) const override {
        if (!d.is_object() || !shown.is_object()) return true;
        for (const char* key : {"version", "detail", "url"})
            if (d.value(key, ordered_json()) != shown.value(key, ordered_json())) return true;
        return false;
    }
    void setViewController(int v, const ordered_json& d) override {
        views.push_back(v);
        shown = d;
    }
    std::shared_ptr<uitest::FakeWindowView> view;
    std::vector<int> views;
    ordered_json shown;
};

class SessionFakeCheckWindow : public ko::ICheckKoUpdateWindowController {
public:
    explicit SessionFakeCheckWindow(std::shared_ptr<uitest::Trace> trace)
        : view(std::make_shared<uitest::FakeWindowView>("CheckKoUpdateWindowController", trace)) {}
    std::shared_ptr<ko::IWindowView> window() const override { return view; }
    void showWindow() override { view->showAndMakeKey(); }
    void close() override { view->close(); }
    void setCheckUpdateWindowStatus(bool failed) override { states.push_back(failed); }
    std::shared_ptr<uitest::FakeWindowView> view;
    std::vector<bool> states;
};

class UIManagerSessionTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        scenario->trace->events.clear();
        scenario->relogins.clear();
        scenario->updateChecks.clear();
        alerts = std::make_shared<SessionFakeAlerts>(scenario->trace);
        verify = std::make_shared<SessionFakeVerify>();
        updateWindow.reset();
        checkWindow.reset();
        windows->overrides["UpdateKoController"] = [this] {
            updateWindow = std::make_shared<SessionFakeUpdateWindow>(scenario->trace);
            return updateWindow;
        };
        windows->overrides["CheckKoUpdateWindowController"] = [this] {
            checkWindow = std::make_shared<SessionFakeCheckWindow>(scenario->trace);
            return checkWindow;
        };
        ko::Facade::sharedInstance().load();
        coordinator = ko::Facade::sharedInstance().uiManager();
        coordinator->setSessionEndAlerts(alerts);
        coordinator->setVerifyCodeRelogin(verify);
    }
    void kick(const std::any& data) {
        login()->kicked->fireEvent(nullptr, data);
        pump();
    }
    void answer(int value) {
        ASSERT_FALSE(alerts->sheets.empty());
        alerts->sheets.back().handler(value);
        pump();
    }
    // Answers the last update check and runs what it posted.
    void answerCheck(const ordered_json& result, std::optional<ko::Error> error = std::nullopt) {
        ASSERT_FALSE(scenario->updateChecks.empty());
        scenario->updateChecks.back().callback(result, error);
        pump();
    }
    bool traced(const std::string& event) const { return scenario->trace->has(event); }

    std::shared_ptr<SessionFakeAlerts> alerts = std::make_shared<SessionFakeAlerts>(scenario->trace);
    std::shared_ptr<SessionFakeVerify> verify = std::make_shared<SessionFakeVerify>();
    std::shared_ptr<ko::UIManager> coordinator;
    std::shared_ptr<SessionFakeUpdateWindow> updateWindow;
    std::shared_ptr<SessionFakeCheckWindow> checkWindow;
};

// ---- kick-off

struct KickOffCase {
    const char* name;
    std::any data;
    int answer;
    const char* text;
    bool twoButtons;
    bool ztussSign;
    bool clearsFiles;
    bool relaunches;
    bool relogsIn;
};

TEST_F(UIManagerSessionTest, EachKickOffNoticeShowsItsSheetAndEndsAsItsRowSays) {
    const ordered_json none = ordered_json::object();
    const KickOffCase cases[] = {
        {"clearAcc 1 with reason 50", ordered_json{{"reason", 50}, {"clearAcc", 1}}, 1, "uiManager_ForceKick",
         false, false, true, true, false},
        {"clearAcc 1 with reason 0", ordered_json{{"reason", 0}, {"clearAcc", 1}}, 1, "uiManager_ForceKick",
         false, false, true, true, false},
        {"reason 50", ordered_json{{"reason", 50}}, 1, "uiManager_Kouss_Timeout", false, true, true, true,
         false},
        {"reason 51", ordered_json{{"reason", 51}, {"clearAcc", 0}}, 1, "uiManager_Kouss_Timeout", false,
         false, true, true, false},
        {"reason 4", ordered_json{{"reason", 4}}, 1, "uiManager_Account_Blocked", false, false, true, true,
         false},
        {"reason 5", ordered_json{{"reason", 5}}, 1, "uiManager_Account_Blocked", false, false, true, true,
         false},
        {"reason 6", ordered_json{{"reason", "6"}}, 1, "uiManager_Account_Blocked", false, false, true, true,
         false},
        {"reason 11", ordered_json{{"reason", 11}}, 1, "uiManager_Account_Blocked", false, false, true, true,
         false},
        {"reason 52, relogin", ordered_json{{"reason", 52}}, 1, "loginWindowController_NeedRealName", true,
         false, true, true, false},
        {"reason 52, cancel", ordered_json{{"reason", 52}}, 0, "loginWindowController_NeedRealName", true,
         false, true, false, false},
        {"reason 0, relogin", ordered_json{{"reason", 0}}, 1, "uiManager_DidLoginByOther", true, false, false,
         false, true},
        {"reason 7, cancel", ordered_json{{"reason", 7}}, 0, "uiManager_DidLoginByOther", true, false, false,
         false, false},
        {"no reason", none, 1, "uiManager_DidLoginByOther", true, false, false, false, true},
        {"data not a dictionary", std::any(std::string("kicked")), 1, "uiManager_DidLoginByOther", true,
         false, false, false, true},
        {"a JSON array", ordered_json::array({50, 1}), 1, "uiManager_DidLoginByOther", true, false, false,
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scenario->trace->events.clear();
        alerts->sheets.clear();
        relaunch->argvs.clear();
        scenario->hasSuperConf = true;
        scenario->activeConferences = 2;

        kick(c.data);
        ASSERT_EQ(alerts->sheets.size(), 1u);
        const auto& sheet = alerts->sheets.back();
        EXPECT_EQ(sheet.text, c.text);
        EXPECT_EQ(sheet.title, "global_SystemTip");
        EXPECT_EQ(sheet.alternateButton.empty(), !c.twoButtons);
        if (c.twoButtons) {
            EXPECT_EQ(sheet.defaultButton, "appDelegate_relogin");
            EXPECT_EQ(sheet.alternateButton, "global_Cancel");
        }
        // The conferences end before the sheet shows.
        const auto before = scenario->trace->all();
        ASSERT_GE(before.size(), 3u);
        EXPECT_EQ(before[0], "superConf.stop");
        EXPECT_EQ(before[1], "voip.stopAll");
        EXPECT_EQ(traced("login.ztussSign=1"), c.ztussSign);

        answer(c.answer);
        EXPECT_EQ(traced("cloudFile.clearAll"), c.clearsFiles);
        EXPECT_EQ(relaunch->argvs.size(), c.relaunches ? 1u : 0u);
        EXPECT_EQ(traced("login.relogin"), c.relogsIn);
    }
}

TEST_F(UIManagerSessionTest, ConferencesAreLeftAloneWhenNoneRuns) {
    kick(ordered_json{{"reason", 4}});
    EXPECT_FALSE(traced("superConf.stop"));
    EXPECT_FALSE(traced("voip.stopAll"));
    EXPECT_EQ(alerts->count(), 1u);
}

TEST_F(UIManagerSessionTest, AForcedKickClearsTheSavedPasswordOnlyWhenTheStoreSaysSo) {
    scenario->currentUid = 7;
    scenario->savedAccounts = {{7, "alice"}, {8, "bob"}};
    for (const bool clear : {false, true}) {
        SCOPED_TRACE(clear);
        scenario->trace->events.clear();
        alerts->sheets.clear();
        scenario->clearPasswords = clear;
        kick(ordered_json{{"clearAcc", 1}});
        answer(1);
        EXPECT_EQ(traced("appUser.clearPassword=alice"), clear);
        EXPECT_FALSE(traced("appUser.clearPassword=bob"));
    }
}

struct ReloginCase {
    int code;
    const char* restartText;  // null: no restart notice
    bool verifyCode;
};

TEST_F(UIManagerSessionTest, TheReloginResultDecidesBetweenRestartVerifyCodeAndNothing) {
    const ReloginCase cases[] = {
        {402, "loginWindowController_PasswordError", false},
        {405, nullptr, true},
        {410, nullptr, true},
        {411, nullptr, true},
        {487, nullptr, true},
        {488, "loginWindowController_ztuss_kotoken_timeout", false},
        {500, nullptr, false},
        {0, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh coordinator per case: the restart notice is once per process.
        TearDown();
        SetUp();
        kick(ordered_json{{"reason", 0}});
        answer(1);
        ASSERT_EQ(scenario->relogins.size(), 1u);
        const std::optional<ko::Error> error =
            c.code ? std::optional<ko::Error>(ko::Error("login", c.code)) : std::nullopt;
        // The login manager answers from its own queue.
        std::thread([&] { scenario->relogins.back()(ordered_json{{"uid", 7}}, error); }).join();
        pump();
        if (c.restartText) {
            ASSERT_EQ(alerts->sheets.size(), 2u);
            EXPECT_EQ(alerts->sheets.back().text, c.restartText);
            EXPECT_TRUE(relaunch->argvs.empty()) << "only once the notice is answered";
            answer(1);
            EXPECT_TRUE(traced("cloudFile.clearAll"));
            EXPECT_EQ(relaunch->argvs.size(), 1u);
        } else {
            EXPECT_EQ(alerts->sheets.size(), 1u);
            EXPECT_TRUE(relaunch->argvs.empty());
        }
        EXPECT_EQ(verify->codes.size(), c.verifyCode ? 1u : 0u);
        if (c.verifyCode) {
            EXPECT_EQ(verify->lastData, (ordered_json{{"uid", 7}}));
            EXPECT_FALSE(verify->hadWindow);
        }
    }
}

// ---- restart

TEST_F(UIManagerSessionTest, RestartSelfShowsOneNoticeEvenWhenTwoThreadsAskAtOnce) {
    std::thread first([&] { coordinator->restartSelf("first"); });
    std::thread second([&] { coordinator->restartSelf("second"); });
    first.join();
    second.join();
    pump();
    ASSERT_EQ(alerts->count(), 1u);
    coordinator->restartSelf("third, while the notice is open");
    pump();
    EXPECT_EQ(alerts->count(), 1u);
    answer(1);
    EXPECT_EQ(relaunch->argvs.size(), 1u);
    coordinator->restartSelf("after the relaunch was asked for");
    pump();
    EXPECT_EQ(alerts->count(), 1u);
    EXPECT_EQ(relaunch->argvs.size(), 1u);
}

class SessionScriptFolder {
public:
    SessionScriptFolder() : folder(kotest::dataRoot() / "restart-script") {
        std::filesystem::create_directories(folder);
    }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    std::filesystem::path folder;
};

TEST_F(UIManagerSessionTest, TheRelaunchRunsTheScriptOnlyWhenItsDigestMatchesAndNeverAShell) {
    const SessionScriptFolder scripts;
    // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72.
    const auto script = scripts.write("restart.sh", "abc");
    const std::string odd = "/opt/my apps/zan\"toko; rm -rf ~";
    EXPECT_EQ(ko::UIManager::relaunchArguments(script, "900150983cd24fb0d6963f7d28e17f72", 4242, odd),
              (std::vector<std::string>{"/bin/bash", script.string(), "4242", odd}));
    EXPECT_EQ(ko::UIManager::relaunchArguments(script, "00000000000000000000000000000000", 4242, odd),
              (std::vector<std::string>{odd, "--relaunch-after-pid", "4242"}));
    EXPECT_EQ(ko::UIManager::relaunchArguments(scripts.folder / "missing.sh", "", 1, "/usr/bin/zantoko"),
              (std::vector<std::string>{"/usr/bin/zantoko", "--relaunch-after-pid", "1"}))
        << "an unreadable script never matches, not even an empty digest";
}

TEST_F(UIManagerSessionTest, TheBuiltDigestIsThatOfTheShippedScript) {
    // The test environment names the checkout's deployment file, tests/data/deployment.json.
    const char* deployment = std::getenv("ZANTOKO_DEPLOYMENT_FILE");
    if (!deployment) GTEST_SKIP() << "ZANTOKO_DEPLOYMENT_FILE is not set";
    const auto shipped =
        std::filesystem::path(deployment).parent_path().parent_path().parent_path() / "UI/app/restart.sh";
    ASSERT_TRUE(std::filesystem::exists(shipped)) << shipped;
    const auto argv =
        ko::UIManager::relaunchArguments(shipped, ko::UIManager::restartScriptDigest(), 9, "/x");
    EXPECT_EQ(argv.front(), "/bin/bash");
    EXPECT_EQ(std::string(ko::UIManager::restartScriptDigest()).size(), 32u);
}

TEST_F(UIManagerSessionTest, TheRelaunchClosesTheWindowsAndOpensTheUpdatedProgramWhenThereIsOne) {
    relaunch->program = "/usr/bin/zantoko";
    coordinator->terminateAndLaunchNewInstance();
    ASSERT_EQ(relaunch->argvs.size(), 1u);
    const auto& argv = relaunch->argvs.back();
    EXPECT_EQ(argv, (std::vector<std::string>{"/usr/bin/zantoko", "--relaunch-after-pid",
                                              std::to_string(::getpid())}));
    EXPECT_FALSE(mainView()->isVisible()) << "the windows close first";

    updater()->appName->fireEvent(nullptr, std::any(std::string("/opt/zantoko-9.2/zantoko")));
    pump();
    coordinator->terminateAndLaunchNewInstance();
    EXPECT_EQ(relaunch->argvs.back().front(), "/opt/zantoko-9.2/zantoko");
    updater()->appName->fireEvent(nullptr, std::any(std::string()));
    pump();
    EXPECT_EQ(coordinator->updatedAppPath(), "/opt/zantoko-9.2/zantoko") << "an empty path changes nothing";
}

// ---- closing windows

TEST_F(UIManagerSessionTest, CloseAllWindowClosesTheSlotsInOrderThenTheModalDialog) {
    std::vector<std::string> names;
    for (const auto& slot : ko::UIManager::kCloseAllWindowSlots) names.push_back(slot.name);
    EXPECT_EQ(names, (std::vector<std::string>{"chatWindowController", "messageManagerController",
                                               "contactSelectorController", "updateKoController",
                                               "dataMigrationWindowController"}));

    coordinator->openCheckKoUpdateWindow(false);
    coordinator->openKoUpdateWindowWithViewType(3, ordered_json());
    updateWindow->view->visible = false;
    updateWindow->view->minimized = true;
    scenario->trace->events.clear();
    coordinator->CloseAllWindow();
    EXPECT_EQ(scenario->trace->all(),
              (std::vector<std::string>{"V2ChatWindowController.close", "UpdateKoController.close"}));
    EXPECT_EQ(application->modalStops, 1);
    EXPECT_TRUE(checkWindow->view->isVisible()) << "a window outside the list stays open";
    EXPECT_EQ(coordinator->updateKoController(), updateWindow) << "the slot keeps its controller";
}

TEST_F(UIManagerSessionTest, CloseWindowControllerLeavesAnUnloadedOrHiddenWindowAlone) {
    class Unloaded : public ko::IWindowController {
    public:
        std::shared_ptr<ko::IWindowView> window() const override { return nullptr; }
        void showWindow() override {}
        void close() override { ++closes; }
        int closes = 0;
    };
    const auto unloaded = std::make_shared<Unloaded>();
    coordinator->CloseWindowController(unloaded);
    coordinator->CloseWindowController(nullptr);
    EXPECT_EQ(unloaded->closes, 0);

    coordinator->openKoUpdateWindowWithViewType(3, ordered_json());
    updateWindow->view->visible = false;
    scenario->trace->events.clear();
    coordinator->CloseWindowController(updateWindow);
    EXPECT_TRUE(scenario->trace->all().empty());
}

TEST_F(UIManagerSessionTest, LoggingOutClosesEveryWindowFromAnyThread) {
    std::thread([&] { login()->logoutPort->fireEvent(nullptr, std::any()); }).join();
    EXPECT_TRUE(mainView()->isVisible()) << "not before the main thread runs it";
    pump();
    EXPECT_FALSE(mainView()->isVisible());
}

// ---- update checks

const ordered_json kSessionUpdate = {{"isNeedUpdate", 1},
                                     {"updateType", 0},
                                     {"version", "9.2.0"},
                                     {"detail", "notes"},
                                     {"url", "https://u/p"}};

TEST_F(UIManagerSessionTest, AManualCheckAnsweredWithinHalfASecondShowsNoCheckingWindow) {
    coordinator->showUpdateKoWindowWithIsManual(true);
    ASSERT_EQ(scenario->updateChecks.size(), 1u);
    EXPECT_TRUE(scenario->updateChecks[0].manual);
    clock->advance(std::chrono::milliseconds(499));
    pump();
    answerCheck(kSessionUpdate);
    clock->advance(std::chrono::seconds(5));
    pump();
    EXPECT_EQ(windows->count("CheckKoUpdateWindowController"), 0);
    EXPECT_EQ(coordinator->checkUpdateTimer(), 0u);
    ASSERT_NE(updateWindow, nullptr);
    EXPECT_EQ(updateWindow->views, std::vector<int>{0});
    EXPECT_EQ(
        updateWindow->shown,
        (ordered_json{
            {"version", "9.2.0"}, {"detail", "notes"}, {"url", "https://u/p"}, {"isNeedDownload", true}}));
}

TEST_F(UIManagerSessionTest, ASlowManualCheckShowsTheCheckingWindowAndClosesItWithTheAnswer) {
    coordinator->showUpdateKoWindowWithIsManual(true);
    clock->advance(std::chrono::milliseconds(500));
    pump();
    ASSERT_NE(checkWindow, nullptr);
    EXPECT_TRUE(checkWindow->view->isVisible());
    EXPECT_EQ(checkWindow->states, std::vector<bool>{false});

    coordinator->showUpdateKoWindowWithIsManual(true);
    EXPECT_EQ(scenario->updateChecks.size(), 1u) << "a second click while one runs starts nothing";

    answerCheck(ordered_json{{"isNeedUpdate", 0}, {"updateType", 3}});
    EXPECT_FALSE(checkWindow->view->isVisible());
    EXPECT_EQ(updateWindow->views, std::vector<int>{3});
    coordinator->showUpdateKoWindowWithIsManual(true);
    EXPECT_EQ(scenario->updateChecks.size(), 2u) << "the next click checks again";
}

TEST_F(UIManagerSessionTest, AFailedCheckShowsTheFailedStateOnlyWhenManual) {
    coordinator->showUpdateKoWindowWithIsManual(false);
    answerCheck(ordered_json{{"isNeedUpdate", 0}, {"updateType", 3}}, ko::Error("update", 7));
    EXPECT_EQ(windows->count("CheckKoUpdateWindowController"), 0);
    EXPECT_EQ(updateWindow, nullptr);

    coordinator->showUpdateKoWindowWithIsManual(true);
    answerCheck(ordered_json{{"isNeedUpdate", 0}, {"updateType", 3}}, ko::Error("update", 7));
    ASSERT_NE(checkWindow, nullptr);
    EXPECT_EQ(checkWindow->states, std::vector<bool>{true});
    EXPECT_EQ(coordinator->checkUpdateTimer(), 0u);
    clock->advance(std::chrono::seconds(1));
    pump();
    EXPECT_EQ(checkWindow->states, std::vector<bool>{true}) << "the cancelled timer never fires";

    coordinator->showUpdateKoWindowWithIsManual(true);
    answerCheck(ordered_json::array());
    EXPECT_EQ(updateWindow, nullptr) << "a result that is no dictionary does nothing";
}

TEST_F(UIManagerSessionTest, AForcedUpdateShowsOnAManualCheckButNotOnAFinishedDownload) {
    auto forced = kSessionUpdate;
    forced["updateType"] = 1;
    scenario->autoUpdate = true;
    updater()->downloaded->fireEvent(nullptr, std::any());
    pump();
    ASSERT_EQ(scenario->updateChecks.size(), 1u);
    EXPECT_TRUE(scenario->updateChecks[0].manual) << "never held back by the once-a-day limit";
    answerCheck(forced);
    EXPECT_EQ(updateWindow, nullptr);

    coordinator->showUpdateKoWindowWithIsManual(true);
    answerCheck(forced);
    ASSERT_NE(updateWindow, nullptr);
    EXPECT_EQ(updateWindow->views, std::vector<int>{0});
}

TEST_F(UIManagerSessionTest, AFinishedDownloadChecksOnlyWithAutomaticUpdatesOn) {
    updater()->downloaded->fireEvent(nullptr, std::any());
    pump();
    EXPECT_TRUE(scenario->updateChecks.empty());
}

TEST_F(UIManagerSessionTest, TheSameVersionAgainKeepsARunningDownloadView) {
    coordinator->showUpdateKoWindowWithIsManual(true);
    answerCheck(kSessionUpdate);
    updateWindow->setViewController(1, updateWindow->shown);  // the user started the download
    coordinator->showUpdateKoWindowWithIsManual(true);
    answerCheck(kSessionUpdate);
    EXPECT_EQ(updateWindow->views, (std::vector<int>{0, 1}));
}

struct AutomaticCase {
    const char* name;
    int updateType;
    bool needDownload;
    bool autoUpdate;
    bool downloads;
    bool showsView0;
};

TEST_F(UIManagerSessionTest, TheAutomaticCheckDownloadsSilentlyOrShowsTheNewVersion) {
    const AutomaticCase cases[] = {
        {"normal, to download, automatic", 0, true, true, true, false},
        {"normal, to download, by hand", 0, true, false, false, true},
        {"normal, downloaded", 0, false, true, false, true},
        {"forced, to download", 1, true, false, true, false},
        {"forced, downloaded", 1, false, true, false, false},
        {"other type", 3, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        scenario->needDownload = c.needDownload;
        scenario->autoUpdate = c.autoUpdate;
        coordinator->checkUpdate();
        ASSERT_EQ(scenario->updateChecks.size(), 1u);
        EXPECT_FALSE(scenario->updateChecks[0].manual);
        auto result = kSessionUpdate;
        result["updateType"] = c.updateType;
        std::thread([&] { scenario->updateChecks[0].callback(result, std::nullopt); }).join();
        pump();
        EXPECT_EQ(traced("update.download https://u/p"), c.downloads);
        EXPECT_EQ(updateWindow != nullptr, c.showsView0);
        if (updateWindow) {
            EXPECT_EQ(updateWindow->views, std::vector<int>{0});
            EXPECT_EQ(updateWindow->shown.value("isNeedDownload", !c.needDownload), c.needDownload);
        }
    }
}

TEST_F(UIManagerSessionTest, TheAutomaticCheckIgnoresErrorsAndNoUpdate) {
    coordinator->checkUpdate();
    answerCheck(kSessionUpdate, ko::Error("update", 5));
    coordinator->checkUpdate();
    answerCheck(ordered_json{{"isNeedUpdate", 0}, {"updateType", 3}});
    EXPECT_EQ(updateWindow, nullptr);
    EXPECT_FALSE(traced("update.download https://u/p"));
}

TEST_F(UIManagerSessionTest, AnAnswerAfterTheCoordinatorIsGoneDoesNothing) {
    coordinator->showUpdateKoWindowWithIsManual(true);
    auto check = scenario->updateChecks.back();
    coordinator.reset();
    ko::Facade::sharedInstance().resetForTesting();
    check.callback(kSessionUpdate, std::nullopt);
    clock->advance(std::chrono::seconds(1));
    pump();
    EXPECT_EQ(windows->count("UpdateKoController"), 0);
    EXPECT_EQ(windows->count("CheckKoUpdateWindowController"), 0);
}

}  // namespace
