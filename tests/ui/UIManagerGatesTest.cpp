// The coordinator's start-up gates: a ready update installation and the two
// data migrations stop start-up; everything else lets it go on. After a stop
// nothing of the running application exists: no status item, task-bar tile,
// main window or listeners (but the program-path one).
#include "UiTestKit.h"

#include <thread>

namespace {

using nlohmann::ordered_json;
using uitest::UiTest;

class FakeMigration : public ko::IDataMigrationWindowController {
public:
    FakeMigration(bool data, bool images, std::shared_ptr<uitest::Trace> trace)
        : data(data), images(images), trace(std::move(trace)) {}
    std::shared_ptr<ko::IWindowView> window() const override { return nullptr; }
    void showWindow() override {}
    void close() override {}
    bool checkIsNeedDataMigration() override { return data; }
    bool checkIsNeedShareImagesFolderMigration() override { return images; }
    void startDataMigration() override { trace->add("migration.startData"); }
    void startShareImagesFolderMigration() override { trace->add("migration.startImages"); }
    void sendStatisticForDataMigration() override { trace->add("migration.sendStatistic"); }
    bool data, images;
    std::shared_ptr<uitest::Trace> trace;
};

class FakeUpdateWindow : public ko::IUpdateKoController {
public:
    std::shared_ptr<ko::IWindowView> window() const override { return nullptr; }
    void showWindow() override { ++shown; }
    void close() override {}
    bool isNeedReloadView(const ordered_json&) const override { return true; }
    void setViewController(int v, const ordered_json& d) override {
        view = v;
        data = d;
    }
    int shown = 0;
    int view = -1;
    ordered_json data;
};

class UIManagerGatesTest : public UiTest {
protected:
    void useMigration(bool data, bool images) {
        windows->overrides["DataMigrationWindowController"] = [=, trace = scenario->trace] {
            return std::make_shared<FakeMigration>(data, images, trace);
        };
    }
    void useUpdateWindow() {
        windows->overrides["UpdateKoController"] = [this] {
            updateWindow = std::make_shared<FakeUpdateWindow>();
            return updateWindow;
        };
    }
    std::shared_ptr<FakeUpdateWindow> updateWindow;
};

const ordered_json kReady = {{"isNeedInstall", 1},    {"version", "9.1.0"},
                             {"path", "/tmp/ko.pkg"}, {"fileInfo", "d41d8cd98f00b204e9800998ecf8427e"},
                             {"detail", "fixes"},     {"isNeedAck", 0},
                             {"isIgnore", 0}};

ordered_json ready(ordered_json changes) {
    ordered_json record = kReady;
    for (auto& [key, value] : changes.items()) record[key] = value;
    return record;
}

struct GateCase {
    const char* name;
    std::optional<ordered_json> record;
    bool dataMigration = false;
    bool imagesMigration = false;
    bool stops = false;
    const char* logLine = nullptr;  // the INFO line of the stop
    int view = -1;                  // the update window's view; -1: no update window
    ordered_json viewData = nullptr;
    const char* traced = nullptr;  // what the gate started
};

TEST_F(UIManagerGatesTest, EachGateStopsStartUpOnlyForItsCaseAndAStopLeavesNothingRunning) {
    const std::vector<GateCase> cases = {
        {"no update record", std::nullopt},
        {"the manager still has to download", ready({{"isNeedInstall", 0}})},
        {"another update type", ready({{"updateType", 2}})},
        {"no update type", ready({})},
        {"postponed last time", ready({{"updateType", 0}, {"isIgnore", 1}})},
        {"forced", ready({{"updateType", 1}}), false, false, true, "升级中，不进行后续操作...", -1, nullptr,
         "update.install"},
        {"chosen to install", ready({{"updateType", 0}}), false, false, true, "升级中，不进行后续操作...", 2,
         ordered_json::object()},
        {"needs the user's consent", ready({{"updateType", 0}, {"isNeedAck", 1}}), false, false, true,
         "升级中，不进行后续操作...", 4,
         ordered_json{{"version", "9.1.0"}, {"detail", "fixes"}, {"url", ""}, {"isNeedDownload", 0}}},
        {"user folders to migrate", std::nullopt, true, false, true, "数据迁移，不进行后续操作...", -1,
         nullptr, "migration.startData"},
        {"both migrations pending", std::nullopt, true, true, true, "数据迁移，不进行后续操作...", -1,
         nullptr, "migration.startData"},
        {"shared images to migrate", std::nullopt, false, true, true,
         "share_msg_images数据迁移，不进行后续操作...", -1, nullptr, "migration.startImages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        scenario = std::make_shared<uitest::Scenario>();
        SetUp();
        updateWindow = nullptr;
        if (c.record) scenario->writeUpdateRecord(*c.record);
        useMigration(c.dataMigration, c.imagesMigration);
        useUpdateWindow();
        kotest::LogCapture log;

        ko::Facade::sharedInstance().load();
        const auto ui = ko::Facade::sharedInstance().uiManager();

        EXPECT_EQ(ui->chatWindowController() == nullptr, c.stops);
        EXPECT_EQ(ui->statusBar() == nullptr, c.stops);
        EXPECT_EQ(ui->dockTile() == nullptr, c.stops);
        EXPECT_EQ(mainView() == nullptr, c.stops);
        EXPECT_EQ(ui->resources().size(), c.stops ? 1u : 11u)
            << "only the program-path listener after a stop";
        EXPECT_EQ(ui->isShowBindTipWhenStart(), !c.stops);
        if (c.logLine) {
            EXPECT_TRUE(uitest::logged(log, c.logLine));
        }
        if (c.traced) {
            EXPECT_TRUE(scenario->trace->has(c.traced));
        }
        EXPECT_EQ(scenario->trace->has("update.install"),
                  c.traced && std::string(c.traced) == "update.install");
        if (c.view < 0) {
            EXPECT_EQ(updateWindow, nullptr);
        } else {
            ASSERT_NE(updateWindow, nullptr);
            EXPECT_EQ(updateWindow->shown, 1);
            EXPECT_EQ(updateWindow->view, c.view);
            EXPECT_EQ(updateWindow->data, c.viewData);
        }
    }
}

TEST_F(UIManagerGatesTest, APostponedInstallationLetsExactlyOneLaunchThroughAndClearsTheFlag) {
    scenario->writeUpdateRecord(ready({{"updateType", 0}, {"isNeedAck", 1}, {"isIgnore", 1}}));
    ko::BizFacade::sharedInstance().load();
    useUpdateWindow();

    EXPECT_FALSE(ko::UIManager::create()->checkUpdateBeforeAppLoad()) << "this launch goes on";
    const auto record = scenario->readUpdateRecord();
    EXPECT_EQ(record["isIgnore"], 0);
    EXPECT_EQ(record["version"], "9.1.0") << "the rest of the record is kept";
    EXPECT_EQ(updateWindow, nullptr);

    EXPECT_TRUE(ko::UIManager::create()->checkUpdateBeforeAppLoad()) << "the next one asks again";
    ASSERT_NE(updateWindow, nullptr);
    EXPECT_EQ(updateWindow->view, 4);
}

TEST_F(UIManagerGatesTest, APostponedRecordWhoseFileIsNotADictionaryIsLeftAsItIs) {
    ko::BizFacade::sharedInstance().load();
    scenario->answeredRecord = ready({{"updateType", 0}, {"isIgnore", 1}});
    const std::string damaged = "[\"not\", \"a dictionary\"]";
    std::filesystem::create_directories(scenario->updateRecord.parent_path());
    std::ofstream(scenario->updateRecord, std::ios::trunc) << damaged;
    kotest::LogCapture log;

    EXPECT_FALSE(ko::UIManager::create()->checkUpdateBeforeAppLoad());
    std::ifstream in(scenario->updateRecord);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
    EXPECT_TRUE(uitest::logged(log, "update record is not a dictionary"));
}

TEST_F(UIManagerGatesTest, AForcedInstallationRecordsItsOutcomeAndRelaunchesButAFailureIsNotRetried) {
    struct Outcome {
        bool fails;
        const char* statistic;
        int isNeedInstallAfter;
    };
    for (const auto& o : {Outcome{false, "op=koUpdate;isInstallSuccess=1", 1},
                          Outcome{true, "op=koUpdate;isInstallFail=1", 0}}) {
        SCOPED_TRACE(o.statistic);
        TearDown();
        scenario = std::make_shared<uitest::Scenario>();
        SetUp();
        scenario->writeUpdateRecord(ready({{"updateType", 1}}));
        ko::Facade::sharedInstance().load();
        ASSERT_TRUE(scenario->install);
        EXPECT_TRUE(views->made.empty()) << "no window while it installs";
        EXPECT_TRUE(relaunch->requests.empty());

        // The installation ends on a background queue.
        std::thread installer([&] {
            scenario->install(o.fails ? std::optional<ko::Error>(ko::Error("KoUpdate", 5, "broken package"))
                                      : std::nullopt);
        });
        installer.join();
        ASSERT_TRUE(pumpUntil([&] { return !relaunch->requests.empty(); }));

        EXPECT_EQ(statistics->all(), std::vector<std::string>{o.statistic});
        EXPECT_EQ(relaunch->requests.size(), 1u);
        EXPECT_EQ(scenario->readUpdateRecord()["isNeedInstall"], o.isNeedInstallAfter);
        EXPECT_EQ(scenario->readUpdateRecord()["version"], "9.1.0");
    }
}

TEST_F(UIManagerGatesTest, TheNewProgramPathReportedDuringAnInstallationIsKeptForTheRelaunch) {
    scenario->writeUpdateRecord(ready({{"updateType", 1}}));
    ko::Facade::sharedInstance().load();
    updater()->appName->fireEvent(updater().get(), std::any(std::string("/opt/zantoko-9.1/zantoko")));
    updater()->appName->fireEvent(updater().get(), std::any(std::string()));
    updater()->appName->fireEvent(updater().get(), std::any(42));
    scenario->install(std::nullopt);
    pump();
    EXPECT_EQ(relaunch->requests, std::vector<std::string>{"/opt/zantoko-9.1/zantoko"});
}

}  // namespace
