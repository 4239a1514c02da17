// The relaunch as processes see it: the new process starts only from the
// termination bookkeeping and never after a cancelled quit; through the
// shipped restart.sh it starts only once the old process has ended; and the
// built zantoko told to wait for a process shows nothing before it ends.
#include "UI/logic/AppDelegate.h"
#include "UI/logic/UIManager.h"
#include "UI/qt/ProcessRelaunch.h"
#include "support/TestEnvironment.h"
#include "tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace process_relaunch_test {

namespace fs = std::filesystem;
using ko::ProcessRelaunch;
using kotest::ToolProcess;

// Waits up to 10 s for the file to hold a full line; its text, or empty.
std::string relaunchAwaitMarker(const fs::path& marker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(marker);
        std::string line;
        if (in && std::getline(in, line) && !line.empty()) return line;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// A program standing in for zantoko: writes its arguments and whether the
// process named after --relaunch-after-pid was still running.
fs::path relaunchFakeProgram(const fs::path& folder, const fs::path& marker) {
    const fs::path program = folder / "fake zantoko \"it's\"";
    std::ofstream(program) << "#!/bin/bash\n"
                              "state=ended\n"
                              "if [ -r /proc/$2/stat ]; then s=$(cat /proc/$2/stat); s=${s##*) };"
                              " [ \"${s:0:1}\" != Z ] && state=running; fi\n"
                              "echo \"$1 $2 $state\" > '"
                           << marker.string() << ".tmp' && mv '" << marker.string() << ".tmp' '"
                           << marker.string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    return program;
}

fs::path relaunchFolder(const std::string& name) {
    const fs::path folder = kotest::dataRoot() / name;
    fs::create_directories(folder);
    return folder;
}

TEST(ProcessRelaunchTest, TheChildStartsOnlyAtTerminationAndACancelledQuitDropsIt) {
    const fs::path folder = relaunchFolder("relaunch-order");
    ko::NotificationCenter center;
    bool quitting = false;
    int quitRequests = 0;
    auto relaunch = ProcessRelaunch::create(
        center,
        [&](std::function<void(bool)> decided) {
            ++quitRequests;
            decided(quitting);
        },
        folder / "restart.sh");

    // The user cancels the quit: nothing is kept, nothing starts later.
    relaunch->terminateAndLaunchNewInstance({"/usr/bin/touch", (folder / "cancelled").string()});
    EXPECT_EQ(quitRequests, 1);
    EXPECT_FALSE(relaunch->hasPendingRequest());

    // The next request goes ahead; the child waits for the termination.
    quitting = true;
    relaunch->terminateAndLaunchNewInstance({"/usr/bin/touch", (folder / "started").string()});
    EXPECT_TRUE(relaunch->hasPendingRequest());
    relaunch->terminateAndLaunchNewInstance({"/usr/bin/touch", (folder / "second").string()});
    EXPECT_EQ(quitRequests, 2) << "one request at a time";
    EXPECT_FALSE(fs::exists(folder / "started"));

    center.post(ko::AppDelegate::kWillTerminateNotification);
    EXPECT_FALSE(relaunch->hasPendingRequest());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(folder / "started") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(folder / "started"));
    EXPECT_FALSE(fs::exists(folder / "cancelled"));
    EXPECT_FALSE(fs::exists(folder / "second"));
}

TEST(ProcessRelaunchTest, AProgramThatCannotStartIsReportedNotThrown) {
    const auto error = ProcessRelaunch::spawnDetached({"/nonexistent/zantoko", "--relaunch-after-pid", "1"});
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->message.find("/nonexistent/zantoko"), std::string::npos);
    EXPECT_TRUE(ProcessRelaunch::spawnDetached({}).has_value());
}

TEST(ProcessRelaunchE2E, TheShippedScriptStartsTheProgramOnlyAfterTheOldProcessHasEnded) {
    const fs::path folder = relaunchFolder("relaunch-script");
    const fs::path marker = folder / "marker";
    const fs::path program = relaunchFakeProgram(folder, marker);
    const fs::path script = kotest::buildPath("UI/share/zantoko/restart.sh");
    ASSERT_TRUE(fs::exists(script)) << script;

    // The ending process; killed later, and left a zombie for a while.
    ToolProcess old("/bin/sleep", {"60"});
    ASSERT_TRUE(old.started());
    const auto argv = ko::UIManager::relaunchArguments(script, ko::UIManager::restartScriptDigest(),
                                                       old.pid(), program.string());
    ASSERT_EQ(argv.front(), "/bin/bash") << "the built digest matches the built script";
    ASSERT_FALSE(ProcessRelaunch::spawnDetached(argv).has_value());

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(marker)) << "started while the old process was still running";
    ::kill(old.pid(), SIGKILL);
    const std::string line = relaunchAwaitMarker(marker);
    EXPECT_EQ(line, "--relaunch-after-pid " + std::to_string(old.pid()) + " ended");
    old.wait();
}

TEST(ProcessRelaunchE2E, ZantokoToldToWaitShowsNothingBeforeTheOldProcessEnds) {
    const fs::path runtime = kotest::dataRoot() / "run-relaunch";
    ::mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("ZANTOKO_TEST_MARKERS", "1", 1);

    ToolProcess old("/bin/sleep", {"60"});
    ASSERT_TRUE(old.started());
    ToolProcess zantoko(kotest::buildPath("UI/app/zantoko"),
                        {"--relaunch-after-pid", std::to_string(old.pid())});
    ASSERT_TRUE(zantoko.started());
    // Long enough for a zantoko that does not wait to take the instance lock
    // and listen in the runtime folder.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(!fs::exists(runtime / "zantoko") || fs::is_empty(runtime / "zantoko"))
        << "the instance was taken while the old process still ran";
    ::kill(old.pid(), SIGKILL);
    std::optional<std::string> shown;
    while (auto line = zantoko.readLine()) {
        if (line->rfind("zantoko: first window shown", 0) == 0) {
            shown = line;
            break;
        }
    }
    ASSERT_TRUE(shown.has_value()) << zantoko.errorText();
    EXPECT_EQ(zantoko.terminate(), 0);
    old.wait();

    ToolProcess bad(kotest::buildPath("UI/app/zantoko"), {"--relaunch-after-pid", "12x"});
    EXPECT_EQ(bad.wait(), 2);
    EXPECT_NE(bad.errorText().find("--relaunch-after-pid"), std::string::npos);
}

}  // namespace process_relaunch_test
