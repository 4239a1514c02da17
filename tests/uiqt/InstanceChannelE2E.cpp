// The built zantoko, offscreen, as the desktop starts it: a second launch
// hands its request to the running instance and exits 0, two launches at
// once leave one running, a killed instance's socket is taken over, and bad
// lines from any process are dropped while the instance serves on. Under the
// test switch the instance prints one line per request it receives.
#include "UI/qt/InstanceChannel.h"
#include "support/TestEnvironment.h"
#include "tools/ToolProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace instance_channel_e2e {

namespace fs = std::filesystem;
using kotest::ToolProcess;

constexpr const char* kShownLine = "zantoko: first window shown";

std::string requestLine(const std::string& verb, const std::string& argument = "") {
    return "zantoko: instance request verb=" + verb + " argument=" + argument;
}

// Every launch of the test shares the test's data root, hence one instance
// name, and a runtime folder of the test's own.
fs::path prepareLaunches() {
    const fs::path runtime = kotest::dataRoot() / "run";
    ::mkdir(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("ZANTOKO_TEST_MARKERS", "1", 1);
    unsetenv("XDG_ACTIVATION_TOKEN");
    unsetenv("DESKTOP_STARTUP_ID");
    return runtime / "zantoko";
}

std::string zantokoPath() {
    return kotest::buildPath("UI/app/zantoko");
}

// Reads standard output up to the line `wanted`; the lines before it are
// appended to `before`. False when the output ended or stalled first.
bool readUntil(ToolProcess& process, const std::string& wanted, std::vector<std::string>* before = nullptr) {
    while (std::optional<std::string> line = process.readLine()) {
        if (*line == wanted || (wanted == kShownLine && line->rfind(kShownLine, 0) == 0)) return true;
        if (before) before->push_back(*line);
    }
    return false;
}

fs::path onlySocketIn(const fs::path& folder) {
    std::vector<fs::path> sockets;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_socket()) sockets.push_back(entry.path());
    EXPECT_EQ(sockets.size(), 1u);
    return sockets.empty() ? fs::path() : sockets.front();
}

TEST(InstanceChannelE2E, ASecondLaunchHandsItsRequestToTheRunningOneAndExitsZero) {
    prepareLaunches();
    ToolProcess first(zantokoPath(), {"ko://first"});
    ASSERT_TRUE(first.started());
    std::vector<std::string> before;
    ASSERT_TRUE(readUntil(first, kShownLine, &before)) << first.errorText();
    EXPECT_EQ(before, std::vector<std::string>{requestLine("url", "ko://first")})
        << "its own link, once loaded";

    const std::vector<std::pair<std::vector<std::string>, std::string>> launches = {
        {{"ko://x"}, requestLine("url", "ko://x")},
        {{"--show"}, requestLine("show")},
        {{"--screenshot"}, requestLine("screenshot")},
        {{}, requestLine("reopen")},
    };
    for (const auto& [arguments, received] : launches) {
        SCOPED_TRACE(received);
        ToolProcess second(zantokoPath(), arguments);
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.wait(), 0) << second.errorText();
        EXPECT_EQ(second.outputText().find(kShownLine), std::string::npos)
            << "the second launch shows no window";
        std::vector<std::string> skipped;
        EXPECT_TRUE(readUntil(first, received, &skipped));
        EXPECT_TRUE(skipped.empty());
    }

    // A bad command line is refused on its own and disturbs nobody.
    ToolProcess wrong(zantokoPath(), {"https://example.com"});
    EXPECT_EQ(wrong.wait(), 2);
    EXPECT_NE(wrong.errorText().find("not a ko: link"), std::string::npos) << wrong.errorText();

    EXPECT_EQ(first.terminate(), 0) << first.errorText();

    // Nobody is signed in: the delegate kept the links for later, the second
    // in place of the first.
    std::ifstream in(kotest::dataRoot() / "config" / "ZantoMacKo.json");
    const auto defaults = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(defaults.is_object());
    EXPECT_EQ(defaults.value("KoWebUrlRequest", ""), "ko://x");
}

TEST(InstanceChannelE2E, TwoLaunchesStartedTogetherLeaveOneRunning) {
    prepareLaunches();
    ToolProcess a(zantokoPath(), {});
    ToolProcess b(zantokoPath(), {});
    ASSERT_TRUE(a.started() && b.started());
    // The one that hands over ends its output without showing a window.
    const bool aShown = readUntil(a, kShownLine);
    const bool bShown = readUntil(b, kShownLine);
    ASSERT_NE(aShown, bShown) << "a:\n" << a.errorText() << "\nb:\n" << b.errorText();
    ToolProcess& running = aShown ? a : b;
    ToolProcess& handedOver = aShown ? b : a;
    EXPECT_EQ(handedOver.wait(), 0) << handedOver.errorText();
    EXPECT_TRUE(readUntil(running, requestLine("reopen")));
    EXPECT_EQ(running.terminate(), 0) << running.errorText();
}

TEST(InstanceChannelE2E, TheSocketOfAKilledInstanceIsTakenOver) {
    const fs::path folder = prepareLaunches();
    {
        ToolProcess killed(zantokoPath(), {});
        ASSERT_TRUE(killed.started());
        ASSERT_TRUE(readUntil(killed, kShownLine)) << killed.errorText();
        ::kill(killed.pid(), SIGKILL);
        EXPECT_EQ(killed.wait(), -1);
    }
    const fs::path leftBehind = onlySocketIn(folder);
    ASSERT_FALSE(leftBehind.empty());

    ToolProcess next(zantokoPath(), {"ko://after"});
    ASSERT_TRUE(next.started());
    std::vector<std::string> before;
    ASSERT_TRUE(readUntil(next, kShownLine, &before)) << next.errorText();
    EXPECT_EQ(before, std::vector<std::string>{requestLine("url", "ko://after")});

    ToolProcess later(zantokoPath(), {"ko://later"});
    EXPECT_EQ(later.wait(), 0) << later.errorText();
    EXPECT_TRUE(readUntil(next, requestLine("url", "ko://later")));
    EXPECT_EQ(next.terminate(), 0);
    EXPECT_FALSE(fs::exists(leftBehind)) << "a cleanly ended instance removes its socket";
}

TEST(InstanceChannelE2E, BadLinesAreDroppedWithAWarningAndTheInstanceServesOn) {
    const fs::path folder = prepareLaunches();
    ToolProcess instance(zantokoPath(), {});
    ASSERT_TRUE(instance.started());
    ASSERT_TRUE(readUntil(instance, kShownLine)) << instance.errorText();
    const fs::path socketPath = onlySocketIn(folder);

    const std::vector<std::string> bad = {
        std::string(ko::InstanceMessage::kMaxLineBytes + 100, '{'),
        "{\"verb\":\"url\",",
        R"({"verb":"delete-everything","argument":"ko://x"})",
    };
    for (const std::string& line : bad) EXPECT_FALSE(ko::InstanceChannel::send(socketPath, line));
    EXPECT_FALSE(ko::InstanceChannel::send(socketPath, R"({"verb":"url","argument":"ko://good"})"));

    std::vector<std::string> before;
    EXPECT_TRUE(readUntil(instance, requestLine("url", "ko://good"), &before));
    EXPECT_TRUE(before.empty()) << "nothing of the bad lines reached the handler";
    EXPECT_EQ(instance.terminate(), 0);
    std::size_t warnings = 0;
    const std::string& errors = instance.errorText();
    for (auto at = errors.find("[WARNING][InstanceChannel] dropped"); at != std::string::npos;
         at = errors.find("[WARNING][InstanceChannel] dropped", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, bad.size()) << errors;
}

}  // namespace instance_channel_e2e
