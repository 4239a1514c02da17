// Crash capture in real processes: ko-crash-child sets capture up, fails in
// one way, and the test checks the signal it died of and the report it left.
#include "Biz/Framework/MackoExceptionHandler.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct MackoCrashChildEnd {
    pid_t pid = -1;
    int signal = 0;       // the signal that ended it; 0 when it exited
    int exitStatus = -1;  // its status when it exited
};

MackoCrashChildEnd runMackoCrashChild(const std::string& mode, const fs::path& crashFile) {
    const std::string program = kotest::buildPath("tests/ko-crash-child");
    std::vector<std::string> argv = {program, mode, crashFile.string()};
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    MackoCrashChildEnd end;
    const int spawned = posix_spawn(&end.pid, program.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return end;
    int status = 0;
    while (::waitpid(end.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    if (WIFEXITED(status)) end.exitStatus = WEXITSTATUS(status);
    return end;
}

std::string readMackoCrashFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path freshMackoCrashFolder(const std::string& name) {
    const fs::path folder = kotest::dataRoot() / "CrashReport" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

struct MackoCrashCase {
    const char* mode;
    int signal;
    const char* firstLine;
};

TEST(MackoExceptionHandlerE2E, EachFailureEndsTheChildWithItsSignalAndLeavesAReportNamingIt) {
    const MackoCrashCase cases[] = {
        {"null-write", SIGSEGV, "crash signal 11 SIGSEGV"},
        {"bus-error", SIGBUS, "crash signal 7 SIGBUS"},
        {"stack-main", SIGSEGV, "crash signal 11 SIGSEGV"},
        {"stack-worker", SIGSEGV, "crash signal 11 SIGSEGV"},
        {"abort", SIGABRT, "crash signal 6 SIGABRT"},
        {"divide", SIGFPE, "crash signal 8 SIGFPE"},
        {"trap", SIGILL, "crash signal 4 SIGILL"},
        {"uncaught", SIGABRT, "crash exception CrashChildException"},
        {"uncaught-std", SIGABRT, "crash exception std::runtime_error"},
    };
    for (const MackoCrashCase& c : cases) {
        SCOPED_TRACE(c.mode);
        const fs::path crashFile = freshMackoCrashFolder(c.mode) / "zantomacko";
        const MackoCrashChildEnd end = runMackoCrashChild(c.mode, crashFile);
        ASSERT_GT(end.pid, 0) << "ko-crash-child did not start";
        EXPECT_EQ(end.signal, c.signal) << "exit status " << end.exitStatus;

        const std::string report = readMackoCrashFile(crashFile);
        ASSERT_FALSE(report.empty()) << "no report at " << crashFile;
        EXPECT_EQ(report.substr(0, report.find('\n')), c.firstLine) << report.substr(0, 400);
        EXPECT_NE(report.find("\npid " + std::to_string(end.pid) + "\n"), std::string::npos);
        EXPECT_NE(report.find("\ntime "), std::string::npos);
        // At least one raw frame, and the memory map to place it.
        const auto frames = report.find("\nframes ");
        ASSERT_NE(frames, std::string::npos);
        EXPECT_NE(report.substr(frames + 8, 2), "0\n");
        EXPECT_NE(report.find("\n0x"), std::string::npos);
        EXPECT_NE(report.find("\nmaps\n"), std::string::npos);
        if (std::string(c.mode) == "null-write") {
            EXPECT_NE(report.find("\nfault address 0x0\n"), std::string::npos);
        }
        if (std::string(c.mode) == "uncaught") {
            EXPECT_NE(report.find("\nreason thrown on purpose\n"), std::string::npos);
        }
    }
}

TEST(MackoExceptionHandlerE2E, AReportOfAnEarlierRunStaysUntilANewCrashReplacesIt) {
    const fs::path crashFile = freshMackoCrashFolder("earlier") / "zantomacko";
    std::ofstream(crashFile) << "report of an earlier run\n";

    const MackoCrashChildEnd clean = runMackoCrashChild("exit", crashFile);
    EXPECT_EQ(clean.signal, 0);
    EXPECT_EQ(clean.exitStatus, 0);
    EXPECT_EQ(readMackoCrashFile(crashFile), "report of an earlier run\n");

    const MackoCrashChildEnd crashed = runMackoCrashChild("null-write", crashFile);
    EXPECT_EQ(crashed.signal, SIGSEGV);
    EXPECT_EQ(readMackoCrashFile(crashFile).rfind("crash signal 11 SIGSEGV\n", 0), 0u);
}

TEST(MackoExceptionHandlerE2E, WithADelegateTheUncaughtExceptionGoesToItAndTheProcessStillAborts) {
    const fs::path crashFile = freshMackoCrashFolder("delegate") / "zantomacko";
    const MackoCrashChildEnd end = runMackoCrashChild("uncaught-delegate", crashFile);
    EXPECT_EQ(end.signal, SIGABRT);
    EXPECT_EQ(readMackoCrashFile(crashFile.string() + ".delegate"),
              "CrashChildException: thrown on purpose\n");
    // The delegate writes the report; the abort that follows adds no signal report.
    EXPECT_FALSE(fs::exists(crashFile));
}

TEST(MackoExceptionHandlerE2E, ASecondSetUpIsRefused) {
    const fs::path crashFile = freshMackoCrashFolder("twice") / "zantomacko";
    const MackoCrashChildEnd end = runMackoCrashChild("setup-twice", crashFile);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitStatus, 0);
}

TEST(MackoExceptionHandlerE2E, ACrashFileThatCannotBeOpenedIsReportedAsAFailedSetUp) {
    const fs::path folder = freshMackoCrashFolder("blocked");
    std::ofstream(folder / "file") << "x";
    // The crash folder's place is taken by a plain file.
    const MackoCrashChildEnd end = runMackoCrashChild("exit", folder / "file" / "zantomacko");
    EXPECT_EQ(end.exitStatus, 3);
}

}  // namespace
