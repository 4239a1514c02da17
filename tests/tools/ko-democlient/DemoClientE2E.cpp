// The demo as `make run` starts it: ko-imserver and ko-democlient as two
// processes over a loopback link, driven by scripts/run-demo.sh.
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

TEST(DemoClientE2E, LogsInPostsHearsAPushAndLogsOut) {
    const std::string command =
        "bash '" + kotest::sourcePath("scripts/run-demo.sh") + "' '" + kotest::buildPath(".") + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    // In this order, each once.
    const char* const expected[] = {
        "state LS_LOGGING code 200",
        "state LS_LOGGEDIN code 200 imid 10001",
        "ack logid ",
        "notification: msg 1.0 N 0 (method new_msg)",
        "state LS_UNLOGIN code 200",
        "ko-democlient exited with status 0",
    };
    std::size_t at = 0;
    for (const char* line : expected) {
        const auto found = output.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << output;
        at = found;
    }
    // The acknowledgement carries the log id of the post.
    const auto post = output.find("post logid ");
    const auto ack = output.find("ack logid ");
    ASSERT_NE(post, std::string::npos);
    EXPECT_EQ(output.substr(post + 11, output.find(':', post) - post - 11),
              output.substr(ack + 10, output.find(':', ack) - ack - 10));
}

}  // namespace
