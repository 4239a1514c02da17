// The built program, started offscreen with the test deployment: it shows the
// main window (the marker line, printed only under the test switch) and exits
// 0 when asked to quit by SIGTERM or SIGINT, after the delegate's termination
// bookkeeping has stored "LastExitCostTime" in the user defaults.
#include "support/TestEnvironment.h"
#include "tools/ToolProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

TEST(ZantokoE2E, ShowsTheMainWindowAndQuitsWithStatusZeroOnASignal) {
    // The child inherits the harness's offscreen environment and data root.
    setenv("ZANTOKO_TEST_MARKERS", "1", 1);
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        const auto defaultsFile = kotest::dataRoot() / "config" / "ZantoMacKo.json";
        std::filesystem::remove(defaultsFile);
        kotest::ToolProcess zantoko(kotest::buildPath("UI/app/zantoko"), {});
        ASSERT_TRUE(zantoko.started());
        std::optional<std::string> line;
        while ((line = zantoko.readLine()) && line->rfind("zantoko: first window shown", 0) != 0) {
        }
        ASSERT_TRUE(line) << "no marker; standard error:\n" << zantoko.errorText();
        EXPECT_NE(line->find("main_ms="), std::string::npos);
        EXPECT_NE(line->find("own_ms="), std::string::npos);
        ::kill(zantoko.pid(), signalNumber);
        EXPECT_EQ(zantoko.wait(), 0) << zantoko.errorText();
        std::ifstream in(defaultsFile);
        const auto defaults = nlohmann::json::parse(in, nullptr, false);
        ASSERT_TRUE(defaults.is_object()) << defaultsFile;
        ASSERT_TRUE(defaults.contains("LastExitCostTime"));
        EXPECT_TRUE(defaults["LastExitCostTime"].is_number_integer());
        EXPECT_GE(defaults["LastExitCostTime"].get<long long>(), 0);
    }
}
