// The one-time moves of local files, on real folders under the test's data
// root and a temporary Documents folder, with the move on the real
// background queue and the shell recorded.
#include "Biz/DB/DataMigrationController.h"
#include "Biz/interfaces/IDataMigrationShell.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "platform/MainQueue.h"
#include "platform/ManualClock.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ko::DataMigrationController;
using Json = nlohmann::ordered_json;

class DataMigrationTestShell : public ko::IDataMigrationShell {
public:
    void showWindow() override { record("show"); }
    void setProgressValue(double value) override {
        std::lock_guard lock(m_lock);
        m_progress.push_back(value);
    }
    void terminateAndLaunchNewInstance() override { record("relaunch"); }

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    std::vector<double> progress() const {
        std::lock_guard lock(m_lock);
        return m_progress;
    }
    bool relaunched() const {
        const auto all = calls();
        return std::find(all.begin(), all.end(), "relaunch") != all.end();
    }

private:
    void record(const std::string& call) {
        EXPECT_TRUE(ko::MainQueue::isMainThread()) << call;
        std::lock_guard lock(m_lock);
        m_calls.push_back(call);
    }
    mutable std::mutex m_lock;
    std::vector<std::string> m_calls;
    std::vector<double> m_progress;
};

void dataMigrationWrite(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string dataMigrationRead(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DataMigrationControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = ko::Paths::dataRoot() / "data-migration";
        fs::remove_all(root);
        folders = {root / "Documents" / "ZantoMacKo", root / "support", root / "caches"};
        fs::create_directories(root);
        defaults = std::make_unique<ko::UserDefaults>(root / "defaults.json");
    }

    std::shared_ptr<DataMigrationController> make() {
        DataMigrationController::Services services;
        services.shell = shell;
        services.defaults = defaults.get();
        services.clock = clock;
        services.statistics = [s = statistics] { return std::static_pointer_cast<ko::IStatisticManager>(s); };
        services.folders = folders;
        return DataMigrationController::create(std::move(services));
    }
    bool flag(const char* key) const {
        const auto value = defaults->object(key);
        return value && *value == true;
    }
    std::optional<Json> result() const {
        return defaults->object(DataMigrationController::kDataMigrationResult);
    }
    void waitForRelaunch() {
        ASSERT_TRUE(ko::MainQueue::runUntil([&] { return shell->relaunched(); }, std::chrono::seconds(30)));
    }

    fs::path root;
    DataMigrationController::Folders folders;
    std::unique_ptr<ko::UserDefaults> defaults;
    std::shared_ptr<DataMigrationTestShell> shell = std::make_shared<DataMigrationTestShell>();
    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<kotest::FakeStatisticManager> statistics =
        std::make_shared<kotest::FakeStatisticManager>();
};

TEST_F(DataMigrationControllerTest, AFreshInstallNeedsNothingAndIsNeverCheckedAgain) {
    auto controller = make();
    EXPECT_FALSE(controller->checkIsNeedDataMigration());
    EXPECT_TRUE(flag(DataMigrationController::kHadExecDataMigration));
    // Once set, even an old folder appearing later is not looked at.
    fs::create_directories(folders.oldBase / "User");
    EXPECT_FALSE(controller->checkIsNeedDataMigration());

    EXPECT_FALSE(controller->checkIsNeedShareImagesFolderMigration());
    EXPECT_TRUE(flag(DataMigrationController::kHadDuplicateShareMsgMigration));
}

TEST_F(DataMigrationControllerTest, ANewUserFolderMeansNoMoveEvenBesideAnOldOne) {
    fs::create_directories(folders.oldBase / "User");
    fs::create_directories(folders.newBase / "User");
    EXPECT_FALSE(make()->checkIsNeedDataMigration());
    EXPECT_TRUE(flag(DataMigrationController::kHadExecDataMigration));
}

TEST_F(DataMigrationControllerTest, BothFoldersMoveKeepWhatTheNewBaseHeldAndReportSuccessOnce) {
    dataMigrationWrite(folders.oldBase / "User" / "7" / "db.sqlite", "user data");
    dataMigrationWrite(folders.oldBase / "Share" / "avatars" / "a.png", "old avatar");
    dataMigrationWrite(folders.oldBase / "Other" / "keep.txt", "not moved");
    // What this client has already written into the new base folder.
    dataMigrationWrite(folders.newBase / "settings.json", "{}");
    dataMigrationWrite(folders.newBase / "Logs" / "today.log", "log");

    auto controller = make();
    ASSERT_TRUE(controller->checkIsNeedDataMigration());
    EXPECT_FALSE(flag(DataMigrationController::kHadExecDataMigration))
        << "the check sets no flag when a move is due";
    controller->startDataMigration();
    waitForRelaunch();

    EXPECT_TRUE(flag(DataMigrationController::kHadExecDataMigration));
    EXPECT_EQ(dataMigrationRead(folders.newBase / "User" / "7" / "db.sqlite"), "user data");
    EXPECT_EQ(dataMigrationRead(folders.newBase / "Share" / "avatars" / "a.png"), "old avatar");
    EXPECT_EQ(dataMigrationRead(folders.newBase / "settings.json"), "{}");
    EXPECT_EQ(dataMigrationRead(folders.newBase / "Logs" / "today.log"), "log");
    EXPECT_FALSE(fs::exists(folders.oldBase / "User"));
    EXPECT_EQ(dataMigrationRead(folders.oldBase / "Other" / "keep.txt"), "not moved");
    EXPECT_EQ(result(), Json({{"kResultType", 1}}));
    EXPECT_EQ(shell->progress().back(), 100);

    controller->sendStatisticForDataMigration();
    const auto events = statistics->events("data_migration");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].params, Json({{"result", 1}}));
    EXPECT_EQ(result(), Json::object());
    controller->sendStatisticForDataMigration();
    EXPECT_EQ(statistics->events("data_migration").size(), 1u) << "reported once";
}

TEST_F(DataMigrationControllerTest, AMissingOldShareFolderIsFailureTwoReportedWithItsDescription) {
    dataMigrationWrite(folders.oldBase / "User" / "u.txt", "u");
    auto controller = make();
    ASSERT_TRUE(controller->checkIsNeedDataMigration());
    controller->startDataMigration();
    waitForRelaunch();
    EXPECT_EQ(dataMigrationRead(folders.newBase / "User" / "u.txt"), "u");
    const auto stored = result();
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["kResultType"], 2);
    ASSERT_TRUE(stored->contains("kResultErrorDesc"));
    EXPECT_FALSE((*stored)["kResultErrorDesc"].get<std::string>().empty());

    make()->sendStatisticForDataMigration();
    const auto events = statistics->events("data_migration");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].params["result"], 2);
    EXPECT_EQ(events[0].params["error_desc"], (*stored)["kResultErrorDesc"]);
    EXPECT_EQ(result(), Json::object());
}

TEST_F(DataMigrationControllerTest, AShareFolderAlreadyPresentTakesOnlyWhatItLacksAndTheRestIsReported) {
    dataMigrationWrite(folders.oldBase / "User" / "u.txt", "u");
    dataMigrationWrite(folders.oldBase / "Share" / "new.txt", "moved");
    dataMigrationWrite(folders.oldBase / "Share" / "App" / "old.json", "old copy");
    dataMigrationWrite(folders.newBase / "Share" / "App" / "current.json", "current");
    auto controller = make();
    ASSERT_TRUE(controller->checkIsNeedDataMigration());
    controller->startDataMigration();
    waitForRelaunch();
    EXPECT_EQ(dataMigrationRead(folders.newBase / "Share" / "new.txt"), "moved");
    EXPECT_EQ(dataMigrationRead(folders.newBase / "Share" / "App" / "current.json"), "current");
    EXPECT_FALSE(fs::exists(folders.newBase / "Share" / "App" / "old.json"));
    EXPECT_EQ(dataMigrationRead(folders.oldBase / "Share" / "App" / "old.json"), "old copy")
        << "left, not lost";
    EXPECT_EQ((*result())["kResultType"], 2);
}

TEST_F(DataMigrationControllerTest, StoredTypesOtherThanOneOrTwoSendNothingButAreEmptied) {
    auto controller = make();
    controller->sendStatisticForDataMigration();
    EXPECT_FALSE(result()) << "nothing stored stays nothing";
    for (const auto& stored : {Json({{"kResultType", 3}}), Json({{"kResultType", "x"}}), Json("garbage")}) {
        defaults->setObject(DataMigrationController::kDataMigrationResult, stored);
        controller->sendStatisticForDataMigration();
        EXPECT_TRUE(statistics->events("data_migration").empty()) << stored.dump();
    }
    defaults->setObject(DataMigrationController::kDataMigrationResult, Json({{"kResultType", 3}}));
    controller->sendStatisticForDataMigration();
    EXPECT_EQ(result(), Json::object());
}

TEST_F(DataMigrationControllerTest, ShareImagesMoveKeepsHiddenFilesAndOverwritesSameNames) {
    const auto source = folders.cacheBase / "share_msg_images";
    const auto target = folders.cacheBase / "Share" / "share_msg_images";
    dataMigrationWrite(source / "a.png", "new a");
    dataMigrationWrite(source / "it's; rm -rf ~ .png", "odd name");
    dataMigrationWrite(source / ".DS_hidden", "hidden");
    dataMigrationWrite(target / "a.png", "old a");
    dataMigrationWrite(target / "b.png", "kept b");

    auto controller = make();
    ASSERT_TRUE(controller->checkIsNeedShareImagesFolderMigration());
    controller->startShareImagesFolderMigration();
    waitForRelaunch();
    EXPECT_TRUE(flag(DataMigrationController::kHadDuplicateShareMsgMigration));
    EXPECT_EQ(dataMigrationRead(target / "a.png"), "new a");
    EXPECT_EQ(dataMigrationRead(target / "b.png"), "kept b");
    EXPECT_EQ(dataMigrationRead(target / "it's; rm -rf ~ .png"), "odd name");
    EXPECT_EQ(dataMigrationRead(source / ".DS_hidden"), "hidden") << "the hidden file and its folder stay";
    EXPECT_FALSE(fs::exists(source / "a.png"));
}

TEST_F(DataMigrationControllerTest, AnEmptiedShareImagesFolderIsRemoved) {
    const auto source = folders.cacheBase / "share_msg_images";
    dataMigrationWrite(source / "only.png", "x");
    auto controller = make();
    ASSERT_TRUE(controller->checkIsNeedShareImagesFolderMigration());
    controller->startShareImagesFolderMigration();
    waitForRelaunch();
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(dataMigrationRead(folders.cacheBase / "Share" / "share_msg_images" / "only.png"), "x");
}

TEST_F(DataMigrationControllerTest,
       AQuickMoveRelaunchesBeforeTheWindowAndTheWindowProgressRunsFortySevenTicks) {
    dataMigrationWrite(folders.oldBase / "User" / "u.txt", "u");
    dataMigrationWrite(folders.oldBase / "Share" / "s.txt", "s");
    auto controller = make();
    ASSERT_TRUE(controller->checkIsNeedDataMigration());
    controller->startDataMigration();
    waitForRelaunch();
    EXPECT_EQ(shell->calls(), std::vector<std::string>{"relaunch"}) << "no window before 2 s";

    clock->advance(std::chrono::milliseconds(1999));
    ko::MainQueue::runUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(shell->calls().size(), 1u);
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(
        ko::MainQueue::runUntil([&] { return shell->calls().size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(shell->calls().back(), "show");

    // The bar was set to 100 by the end of the move; the fake progress stops after 47 ticks.
    for (int i = 0; i < 60; ++i) {
        clock->advance(std::chrono::milliseconds(40));
        ko::MainQueue::runUntil([] { return false; }, std::chrono::milliseconds(1));
    }
    EXPECT_EQ(controller->count(), DataMigrationController::kProgressTicks);
    EXPECT_EQ(controller->progressValue(), 100);
}

TEST_F(DataMigrationControllerTest, TheFakeProgressAddsTwoPerTickFromZeroToNinetyFour) {
    // A move that never ends here: the background queue keeps it.
    std::function<void()> parked;
    DataMigrationController::Services services;
    services.shell = shell;
    services.defaults = defaults.get();
    services.clock = clock;
    services.folders = folders;
    services.background = [&](std::function<void()> move) { parked = std::move(move); };
    auto controller = DataMigrationController::create(std::move(services));
    controller->startShareImagesFolderMigration();
    clock->advance(std::chrono::seconds(2));
    ASSERT_TRUE(ko::MainQueue::runUntil([&] { return !shell->calls().empty(); }, std::chrono::seconds(30)));
    for (int i = 0; i < 50; ++i) {
        clock->advance(std::chrono::milliseconds(40));
        ko::MainQueue::runUntil([] { return false; }, std::chrono::milliseconds(1));
    }
    const auto progress = shell->progress();
    ASSERT_EQ(progress.size(), 47u);
    EXPECT_EQ(progress.front(), 2);
    EXPECT_EQ(progress.back(), 94);
    EXPECT_FALSE(flag(DataMigrationController::kHadDuplicateShareMsgMigration)) << "the move has not run";
    controller.reset();
    parked();  // the move keeps its controller alive to its end
    EXPECT_TRUE(flag(DataMigrationController::kHadDuplicateShareMsgMigration));
}

}  // namespace
