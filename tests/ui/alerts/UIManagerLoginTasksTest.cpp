// The coordinator's login completion tasks: the first login shows the main
// window and sets up hot keys, menus and delayed statistics once; every login
// checks for updates and, three seconds later, reports memory and migration.
#include "platform/UserDefaults.h"
#include "ui/alerts/AlertsTestKit.h"

namespace {

using nlohmann::ordered_json;

// What the fakes sent: "op|detail", "event:<name> <params>", "stage:<name>:<0|1>", "migration".
struct LoginTasksRecord : uitest::Trace {
    int preferenceLoads = 0;  // guarded by lock
    int countPrefix(const std::string& prefix) {
        const auto list = all();
        return static_cast<int>(std::count_if(list.begin(), list.end(),
                                              [&](const auto& line) { return line.rfind(prefix, 0) == 0; }));
    }
};
using LoginTasksRecordPtr = std::shared_ptr<LoginTasksRecord>;

class LoginTasksStatistics : public ko::BaseManager, public ko::IStatisticManagerForUI {
public:
    LoginTasksStatistics(const std::shared_ptr<ko::BizFacadeImp>& imp, LoginTasksRecordPtr record)
        : BaseManager(imp, "StatisticManager"), record(std::move(record)) {}
    void sendStatisticData(const std::string& op, const std::string& detail) override {
        record->add(op + "|" + detail);
    }
    void sendCommonEventLog(const std::string& event, const ordered_json& params) override {
        record->add("event:" + event + " " + params.dump());
    }
    void recordLoginStage(const std::string& stage, bool isStart, const ordered_json&) override {
        record->add("stage:" + stage + (isStart ? ":1" : ":0"));
    }
    std::int64_t getAppRunTime() override { return 42; }
    void sendBusinessLog(const std::string& key, const ordered_json& param) override {
        record->add("business:" + key + " " + param.dump());
    }
    LoginTasksRecordPtr record;
};

class LoginTasksPreferences : public ko::BaseManager, public ko::IPreferenceManagerForUI {
public:
    LoginTasksPreferences(const std::shared_ptr<ko::BizFacadeImp>& imp, LoginTasksRecordPtr record)
        : BaseManager(imp, "PreferenceManager"), record(std::move(record)) {}
    void loadPreferenceInfo() override {
        std::lock_guard guard(record->lock);
        ++record->preferenceLoads;
    }
    bool isAutoUpdate() const override { return false; }
    std::optional<ko::KeyboardShortcut> captureShortcut() const override { return std::nullopt; }
    std::optional<ko::KeyboardShortcut> openWndShortcut() const override { return std::nullopt; }
    LoginTasksRecordPtr record;
};

class LoginTasksMigration : public ko::IDataMigrationWindowController {
public:
    explicit LoginTasksMigration(LoginTasksRecordPtr record) : record(std::move(record)) {}
    std::shared_ptr<ko::IWindowView> window() const override { return nullptr; }
    void showWindow() override {}
    void close() override {}
    bool checkIsNeedDataMigration() override { return false; }
    bool checkIsNeedShareImagesFolderMigration() override { return false; }
    void startDataMigration() override {}
    void startShareImagesFolderMigration() override {}
    void sendStatisticForDataMigration() override {
        onMainThread = ko::MainQueue::isMainThread();
        record->add("migration");
    }
    LoginTasksRecordPtr record;
    bool onMainThread = false;
};

class LoginTasksShortcuts : public ko::IShortcutHandler {
public:
    void registerShortcut() override { ++registrations; }
    int registrations = 0;
};

// The coordinator with the update and restart flows observed.
class LoginTasksCoordinator : public ko::UIManager {
public:
    void checkUpdate() override { ++updateChecks; }
    void restartSelf(const std::string& reason) override { restarts.push_back(reason); }
    int updateChecks = 0;
    std::vector<std::string> restarts;
};

class LoginTasksTest : public alerttest::AlertsTest {
protected:
    void SetUp() override {
        AlertsTest::SetUp();
        ko::UIManager::resetLoginOnceFlagsForTesting();
        ko::UserDefaults::standard().removeObject("LastExitCostTime");
        auto table = uitest::fakeManagerClasses(scenario);
        table.set("StatisticManager", [record = record](const std::shared_ptr<ko::BizFacadeImp>& imp) {
            return std::shared_ptr<ko::BaseManager>(std::make_shared<LoginTasksStatistics>(imp, record));
        });
        table.set("PreferenceManager", [record = record](const std::shared_ptr<ko::BizFacadeImp>& imp) {
            return std::shared_ptr<ko::BaseManager>(std::make_shared<LoginTasksPreferences>(imp, record));
        });
        ko::BizFacade::sharedInstance().setManagerClasses(table);
        windows->overrides["DataMigrationWindowController"] = [this] {
            ++migrationsMade;
            migration = std::make_shared<LoginTasksMigration>(record);
            return migration;
        };
        auto ports = ko::uiPorts();
        ports.shortcuts = shortcuts;
        ko::installUiPorts(ports);
        load();
        ui = std::make_shared<LoginTasksCoordinator>();
        ui->setupChatWindow();
        chat->view->visible = false;
    }
    void TearDown() override {
        // Background tasks still running would outlive the fixture's fakes.
        ko::UIManager::waitForLoginTasksForTesting();
        ui.reset();
        ko::UIManager::resetLoginOnceFlagsForTesting();
        AlertsTest::TearDown();
    }

    LoginTasksRecordPtr record = std::make_shared<LoginTasksRecord>();
    std::shared_ptr<LoginTasksShortcuts> shortcuts = std::make_shared<LoginTasksShortcuts>();
    std::shared_ptr<LoginTasksMigration> migration;
    int migrationsMade = 0;
    std::shared_ptr<LoginTasksCoordinator> ui;
};

TEST_F(LoginTasksTest, TheFirstLoginShowsTheMainWindowAndALaterOneOnlyChecksForUpdates) {
    ui->onLoginEventHandler(nullptr, {});
    EXPECT_TRUE(scenario->trace->has("chat.loginDidSuccess"));
    EXPECT_TRUE(chat->view->visible);
    EXPECT_EQ(ui->updateChecks, 1);
    EXPECT_EQ(shortcuts->registrations, 1);
    EXPECT_TRUE(menu->isEffectivelyEnabled(ko::MainMenuModel::kApplicationMenu, 2));
    EXPECT_EQ(record->all().at(0), "stage:show_main_view:1");
    EXPECT_TRUE(record->has("stage:show_main_view:0"));

    chat->view->visible = false;
    ui->onLoginEventHandler(nullptr, {});
    EXPECT_FALSE(chat->view->visible) << "shown once per process";
    EXPECT_EQ(ui->updateChecks, 2);
    EXPECT_EQ(shortcuts->registrations, 1);
    EXPECT_EQ(record->countPrefix("stage:show_main_view:1"), 2);
    EXPECT_EQ(record->preferenceLoads, 2);
}

TEST_F(LoginTasksTest, ALoginEventOffTheMainThreadShowsTheWindowOnTheMainThread) {
    std::thread([&] { ui->onLoginEventHandler(nullptr, {}); }).join();
    EXPECT_FALSE(chat->view->visible);
    EXPECT_TRUE(pumpUntil([&] { return chat->view->visible; }));
    EXPECT_EQ(ui->updateChecks, 1);
}

TEST_F(LoginTasksTest, DelayedStatisticsAreSentSkippingEmptyOnesAndDeletedOnlyAtTheFirstLogin) {
    statistics->stored =
        ordered_json::array({ordered_json{{"op", "koUpdate"}, {"detail", "isInstallFail=1"}},
                             ordered_json{{"op", ""}, {"detail", "x"}}, ordered_json{{"op", "noDetail"}},
                             ordered_json{{"op", "y"}, {"detail", ""}}, "not a record",
                             ordered_json{{"op", "b"}, {"detail", "c"}}});
    ui->onLoginEventHandler(nullptr, {});
    ASSERT_TRUE(pumpUntil([&] { return statistics->removals == 1; }));
    EXPECT_EQ(record->countPrefix("koUpdate|"), 1);
    EXPECT_TRUE(record->has("koUpdate|isInstallFail=1"));
    EXPECT_TRUE(record->has("b|c"));
    EXPECT_EQ(record->all().size(), 4u) << "two stages and two records";

    statistics->stored = ordered_json::array({ordered_json{{"op", "late"}, {"detail", "d"}}});
    ui->onLoginEventHandler(nullptr, {});
    pump();
    EXPECT_FALSE(record->has("late|d"));
    EXPECT_EQ(statistics->removals, 1);
}

TEST_F(LoginTasksTest, TheLastQuitsDurationIsReportedOnceAndReset) {
    ko::UserDefaults::standard().setObject("LastExitCostTime", 1500);
    ui->onLoginEventHandler(nullptr, {});
    ASSERT_TRUE(pumpUntil([&] { return record->has(R"(event:ko_exit {"cost":1500})"); }));
    EXPECT_EQ(ko::UserDefaults::standard().integer("LastExitCostTime"), 0);
    EXPECT_EQ(record->countPrefix("event:ko_exit"), 1);
}

TEST_F(LoginTasksTest, NoQuitDurationSendsNothing) {
    ui->onLoginEventHandler(nullptr, {});
    ASSERT_TRUE(
        pumpUntil([&] { return statistics->removals == 0 && record->has("stage:show_main_view:0"); }));
    pump();
    EXPECT_EQ(record->countPrefix("event:ko_exit"), 0);
}

TEST_F(LoginTasksTest, TheMemoryAndMigrationReportsComeThreeSecondsAfterEachLoginNotBefore) {
    const int madeAtStartUp = migrationsMade;  // the facade's own coordinator asked at start-up
    ui->onLoginEventHandler(nullptr, {});
    clock->advance(std::chrono::milliseconds(2999));
    pump();
    EXPECT_EQ(record->countPrefix("event:memory_trace"), 0);
    EXPECT_FALSE(record->has("migration"));

    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(pumpUntil([&] { return record->has("migration"); }));
    EXPECT_EQ(record->countPrefix(R"(event:memory_trace {"run_time":42,"memory":)"), 1);
    EXPECT_TRUE(migration->onMainThread) << "the controller's slot belongs to the main thread";

    ui->onLoginEventHandler(nullptr, {});
    clock->advance(std::chrono::seconds(3));
    ASSERT_TRUE(pumpUntil([&] { return record->countPrefix("migration") == 2; }));
    EXPECT_EQ(record->countPrefix("event:memory_trace"), 2);
    EXPECT_EQ(migrationsMade, madeAtStartUp + 1) << "the migration controller stays in its slot";
}

TEST_F(LoginTasksTest, ATokenTimeOutRestartsWithItsReason) {
    ui->onKotokenOrZtussTimeout(nullptr, {});
    EXPECT_EQ(ui->restarts, std::vector<std::string>{"loginWindowController_ztuss_kotoken_timeout"});
}

}  // namespace
