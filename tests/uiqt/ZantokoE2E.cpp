// The built program, started offscreen with the test deployment: it shows the
// main window (the marker line, printed only under the test switch) and exits
// 0 when asked to quit by SIGTERM or SIGINT.
#include "support/TestEnvironment.h"
#include "tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

TEST(ZantokoE2E, ShowsTheMainWindowAndQuitsWithStatusZeroOnASignal) {
    // The child inherits the harness's offscreen environment and data root.
    setenv("ZANTOKO_TEST_MARKERS", "1", 1);
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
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
    }
}
