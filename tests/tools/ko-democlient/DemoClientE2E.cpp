// The demo as `make run` starts it: ko-imserver and ko-democlient as two
// processes over a loopback link, driven by scripts/run-demo.sh.
#include "support/TestEnvironment.h"
#include "tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The password comes from a file or standard input as well as from the
// command line; each way logs in against the real server, and a password
// that cannot be had ends the client before it connects.
TEST(DemoClientE2E, PasswordFromAFileOrStandardInput) {
    const std::filesystem::path dir = kotest::dataRoot() / "demo-password";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "right") << "secret\n";
    std::ofstream(dir / "right-crlf") << "secret\r\nnot read\n";
    std::ofstream(dir / "wrong") << "secrets\n";
    std::ofstream(dir / "empty") << "\nsecret\n";
    kotest::ToolProcess server(kotest::buildPath("tools/imserver/ko-imserver"),
                               {"--config", kotest::sourcePath("tools/imserver/sample-accounts.json"),
                                "--out", (dir / "settings").string()});
    const auto port = server.readLine();
    ASSERT_TRUE(port) << server.errorText();

    struct Case {
        std::vector<std::string> password;
        std::string input;  // standard input, closed after it
        int status;
        std::string says;  // on standard output, or on standard error when the status is not 0
    };
    const std::string file = (dir / "right").string();
    const Case cases[] = {
        {{"--password-file", file}, "", 0, "state LS_LOGGEDIN code 200 imid 10001"},
        {{"--password-file", (dir / "right-crlf").string()}, "", 0, "state LS_LOGGEDIN code 200 imid 10001"},
        {{"--password-stdin"}, "secret\n", 0, "state LS_LOGGEDIN code 200 imid 10001"},
        {{"--password-stdin"}, "secret", 0, "state LS_LOGGEDIN code 200 imid 10001"},
        {{"--password-file", (dir / "wrong").string()}, "", 1, "ko-democlient"},
        {{"--password-file", (dir / "none").string()}, "", 1, "none: cannot be read"},
        {{"--password-file", (dir / "empty").string()}, "", 1, "empty: its first line is empty"},
        {{"--password-stdin"}, "", 1, "no password on standard input"},
        {{"--password-stdin", "--password-file", file}, "", 2, "usage:"},
        {{"--password", "secret", "--password-stdin"}, "", 2, "usage:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password.front() + " " + c.password.back() + " <" + c.input);
        std::vector<std::string> args{"--server",   "127.0.0.1:" + *port,
                                      "--account",  "alice",
                                      "--settings", (dir / "settings" / "deployment.json").string(),
                                      "--timeout",  "10",
                                      "--no-push"};
        args.insert(args.end(), c.password.begin(), c.password.end());
        kotest::ToolProcess client(kotest::buildPath("tools/ko-democlient/ko-democlient"), args);
        ASSERT_TRUE(client.started());
        if (!c.input.empty()) {
            ASSERT_EQ(write(client.inputFd(), c.input.data(), c.input.size()),
                      static_cast<ssize_t>(c.input.size()));
        }
        client.closeInput();
        EXPECT_EQ(client.wait(), c.status) << client.outputText() << client.errorText();
        const std::string& text = c.status == 0 ? client.outputText() : client.errorText();
        EXPECT_NE(text.find(c.says), std::string::npos) << client.outputText() << client.errorText();
        if (c.status != 0) {
            EXPECT_EQ(client.outputText().find("LS_LOGGEDIN"), std::string::npos) << client.outputText();
        }
    }
    EXPECT_EQ(server.terminate(), 0);
}

}  // namespace
