// The ko-imserver program killed with SIGKILL under a logged-in client: the
// client's core tells the application that the link broke, and every retry
// that then finds the port closed, with the link's failure code; the user's
// logout afterwards reports 200.
#include "core/FailingLinkCore.h"
#include "support/TestEnvironment.h"
#include "tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace {

using kotest::FailingLinkCore;

// The server program on a free port; its first line of output names the port.
class KillableImServer {
public:
    KillableImServer()
        : m_process(kotest::buildPath("tools/imserver/ko-imserver"),
                    {"--config", kotest::sourcePath("tools/imserver/sample-accounts.json"), "--keys",
                     kotest::sourcePath("tests/data/deployment.json"), "--out",
                     (kotest::dataRoot() / "killed-server").string()}) {
        if (!m_process.started()) return;
        if (const auto first = m_process.readLine()) m_port = std::atoi(first->c_str());
    }

    int port() const { return m_port; }
    void kill() { ::kill(m_process.pid(), SIGKILL); }

private:
    kotest::ToolProcess m_process;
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
