// A login whose link fails, end to end: the dispatcher with the real server
// manager and socket link against loopback peers, the application's two login
// callbacks recording what reaches them. A port that refuses, a server that
// accepts and never answers the first handshake frame, and a server that goes
// away while the user is logged in: each failure reaches the application with
// the link's failure code, never as success; only a logout the user asked for
// reports 200.
#include "ImServer.h"
#include "LoginResponders.h"
#include "RsaHandshakeServer.h"
#include "core/FailingLinkCore.h"
#include "core/TransportTestKit.h"
#include "platform/Deployment.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

using kotest::FailingLinkCore;

constexpr unsigned kLinkFailed = kocore::KOCORE_LOGIN_CONNECTION_FAILED;

// Whether a connection waits in the listener's accept queue.
bool connectionWaits(int listener) {
    pollfd p{listener, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

// A refused port and a listener that takes the connection in but never
// answers: a manual login ends LS_UNLOGIN with the link's code, an automatic
// one waits for its next try with it, and the retries that meet the same
// failure report it again. The user's logout then reports 200.
TEST(LoginFailureCodesE2E, AFailedConnectOrHandshakeReportsTheLinksCode) {
    struct Case {
        const char* peer;
        bool silentListener;  // false: nothing listens on the port
        bool automatic;
    };
    const Case cases[] = {
        {"refused port", false, false},
        {"refused port", false, true},
        {"no answer to S1", true, false},
        {"no answer to S1", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + (c.automatic ? ", automatic login" : ", manual login"));
        int port = 0;
        // Listening with room for the client: the kernel completes its
        // connect, and S1 lands in a socket nobody reads.
        const int peer = kotest::boundSocket("127.0.0.1", c.silentListener ? 8 : -1, &port);
        {
            FailingLinkCore core(port);
            ASSERT_TRUE(core.start());
            ASSERT_TRUE(core.login("alice", "secret", c.automatic));

            // The login's own callback hears the first outcome.
            const auto outcome = core.loginCallback.states.waitFor(1);
            ASSERT_TRUE(outcome);
            EXPECT_EQ(kotest::brief(*outcome),
                      std::string(c.automatic ? "RETRYCOUNTING:" : "UNLOGIN:") + std::to_string(kLinkFailed))
                << core.history();
            // An automatic login stays in its retry cycle; its next try may
            // already have started on a loaded machine.
            const int status = core.dispatcher->loginMaster().getLoginStatus();
            if (c.automatic) {
                EXPECT_TRUE(status == +kocore::ConnectState::RetryCounting ||
                            status == +kocore::ConnectState::RetryLogining)
                    << status;
            } else {
                EXPECT_EQ(status, +kocore::ConnectState::Unlogin);
            }
            if (c.silentListener) {
                EXPECT_TRUE(connectionWaits(peer));  // the connect itself succeeded
            }

            if (c.automatic) {
                // Two more tries fail the same way and say so to the state callback.
                EXPECT_TRUE(FailingLinkCore::sawTimes(core.stateCallback,
                                                      "RETRYCOUNTING:" + std::to_string(kLinkFailed), 2))
                    << core.history();
                EXPECT_TRUE(FailingLinkCore::sawTimes(core.stateCallback, "RETRYING:200", 2))
                    << core.history();
            }
            core.dispatcher->logout();
            if (c.automatic) {
                EXPECT_TRUE(FailingLinkCore::sawTimes(core.stateCallback, "UNLOGIN:200", 1));
            } else {
                core.dispatcher->runOnRelay([] {});  // a logout while logged out reports nothing
            }
            // Success codes only for the steps that are not outcomes, and for the logout.
            for (const std::string& r : FailingLinkCore::briefs(core.stateCallback)) {
                if (r != "LOGGING:200" && r != "RETRYING:200" && r != "UNLOGIN:200") {
                    EXPECT_EQ(r, (c.automatic ? "RETRYCOUNTING:" : "UNLOGIN:") + std::to_string(kLinkFailed));
                }
            }
            EXPECT_EQ(core.loginCallback.states.count(), 1u);
        }
        ::close(peer);
    }
}

// Logged in, then the server goes away: the break is reported with the
// link's code, and so is every retry that finds the port closed; the user's
// logout reports 200.
TEST(LoginFailureCodesE2E, AServerThatGoesAwayMidSessionReportsTheLinksCodeOnEveryRetry) {
    auto server = std::make_unique<ko::imserver::ImServer>(
        kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance()));
    ko::imserver::AccountBook book;
    book.add({"alice", "secret", "10001", 200, 200, ""});
    const auto responders = ko::imserver::LoginResponders::install(*server, book);
    const int port = server->start();
    ASSERT_NE(port, 0);
    FailingLinkCore core(port);
    ASSERT_TRUE(core.start());
    ASSERT_TRUE(core.login("alice", "secret", false));
    ASSERT_TRUE(FailingLinkCore::sawTimes(core.loginCallback, "LOGGEDIN:200", 1));

    // Gone as a killed process goes: every socket closed, the port refusing.
    server->stop();
    server.reset();
    const std::string failed = "RETRYCOUNTING:" + std::to_string(kLinkFailed);
    ASSERT_TRUE(FailingLinkCore::sawTimes(core.stateCallback, failed, 3)) << core.history();
    EXPECT_TRUE(FailingLinkCore::sawTimes(core.stateCallback, "RETRYING:200", 2));

    core.dispatcher->logout();
    EXPECT_TRUE(FailingLinkCore::sawTimes(core.stateCallback, "UNLOGIN:200", 1));
    core.dispatcher->runOnRelay([] {});
    for (const std::string& r : FailingLinkCore::briefs(core.stateCallback)) {
        if (r != "LOGGING:200" && r != "RETRYING:200" && r != "UNLOGIN:200") {
            EXPECT_EQ(r, failed);
        }
    }
}

}  // namespace
