// The ko-imserver program killed with SIGKILL under a logged-in client: the
// client's core tells the application that the link broke, and every retry
// that then finds the port closed, with the link's failure code; the user's
// logout afterwards reports 200.
#include "core/FailingLinkCore.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include <sys/types.h>

namespace {

using kotest::FailingLinkCore;

// The server program on a free port, its standard output read through a
// pipe: the shell prints its own process id, which the program keeps.
class KillableImServer {
public:
    KillableImServer() {
        const std::string command = "echo $$; exec '" + kotest::buildPath("tools/imserver/ko-imserver") +
                                    "' --config '" +
                                    kotest::sourcePath("tools/imserver/sample-accounts.json") + "' --keys '" +
                                    kotest::sourcePath("tests/data/deployment.json") + "' --out '" +
                                    (kotest::dataRoot() / "killed-server").string() + "'";
        m_pipe = popen(command.c_str(), "r");
        if (!m_pipe) return;
        m_pid = static_cast<pid_t>(std::stol(line()));
        m_port = std::stoi(line());
    }
    ~KillableImServer() {
        kill();
        if (m_pipe) pclose(m_pipe);
    }
    KillableImServer(const KillableImServer&) = delete;
    KillableImServer& operator=(const KillableImServer&) = delete;

    int port() const { return m_port; }
    void kill() {
        if (m_pid > 0) ::kill(m_pid, SIGKILL);
        m_pid = -1;
    }

private:
    std::string line() {
        char buffer[64] = {};
        return std::fgets(buffer, sizeof buffer, m_pipe) ? std::string(buffer) : std::string("0");
    }

    FILE* m_pipe = nullptr;
    pid_t m_pid = -1;
    int m_port = 0;
};

TEST(ServerKilledMidSessionE2E, TheBreakAndEveryRetryReportTheLinksCode) {
    KillableImServer server;
    ASSERT_GT(server.port(), 0);
    FailingLinkCore core(server.port());
    ASSERT_TRUE(core.start());
    ASSERT_TRUE(core.login("alice", "secret", false));
    ASSERT_TRUE(FailingLinkCore::sawTimes(core.loginCallback, "LOGGEDIN:200", 1)) << core.history();

    server.kill();
    const std::string failed = "RETRYCOUNTING:" + std::to_string(kocore::KOCORE_LOGIN_CONNECTION_FAILED);
    ASSERT_TRUE(FailingLinkCore::sawTimes(core.stateCallback, failed, 3)) << core.history();
    EXPECT_TRUE(FailingLinkCore::sawTimes(core.stateCallback, "RETRYING:200", 2)) << core.history();

    core.dispatcher->logout();
    EXPECT_TRUE(FailingLinkCore::sawTimes(core.stateCallback, "UNLOGIN:200", 1)) << core.history();
    core.dispatcher->runOnRelay([] {});
    for (const std::string& r : FailingLinkCore::briefs(core.stateCallback)) {
        if (r != "LOGGING:200" && r != "RETRYING:200" && r != "UNLOGIN:200") {
            EXPECT_EQ(r, failed) << core.history();
        }
    }
}

}  // namespace
