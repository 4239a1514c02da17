// A login whose link fails, end to end: the dispatcher with the real server
// manager and socket link against loopback peers, the application's two login
// callbacks recording what reaches them. A port that refuses, a server that
// accepts and never answers the first handshake frame, and a server that goes
// away while the user is logged in: each failure reaches the application with
// the link's failure code, never as success; only a logout the user asked for
// reports 200.
#include "dispatcher/Dispatcher.h"

#include "ImServer.h"
#include "LoginResponders.h"
#include "RsaHandshakeServer.h"
#include "core/TransportTestKit.h"
#include "platform/Deployment.h"
#include "records/DataCenter.h"
#include "support/RecordingCallbacks.h"
#include "support/Waiters.h"
#include "transport/KoCoreConfig.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kotest::LoginStateRecord;

constexpr unsigned kLinkFailed = kocore::KOCORE_LOGIN_CONNECTION_FAILED;

// The core as the application holds it, pointed at one loopback port, with
// its waits shortened: a race "second" of 20 ms ends a silent handshake after
// about 100 ms, and retries come after about 20 ms.
class FailingLinkCore {
public:
    explicit FailingLinkCore(int port) {
        kocore::LoginTimings timings;
        timings.retrySecond = 20ms;
        timings.linkSecond = 20ms;
        timings.raceSecond = 20ms;
        config = R"({"host": {"host_port": [")" + std::to_string(port) +
                 R"("], "host_name_static": ["127.0.0.1"]}})";
        dispatcher = std::make_shared<kocore::Dispatcher>(timings);
    }
    ~FailingLinkCore() {
        dispatcher->set_state_callback(nullptr);
        dispatcher->deinit();
        dispatcher.reset();
    }

    // Loads the settings and starts the core; false when a step failed.
    bool start() {
        if (!kocore::KoCoreConfig::instance()->load(config)) return false;
        if (!kocore::KoCoreConfig::instance()->set_retrylogin_interval("1", 5)) return false;
        kocore::DataCenter::instance()->setCacheHostName("");
        kocore::DataCenter::extension().update([](kocore::LoginAckExtension& e) { e.ClearSession(); });
        if (!dispatcher->init()) return false;
        dispatcher->set_state_callback(&stateCallback);
        return true;
    }

    bool login(const char* account, const char* password, bool automatic) {
        kocore::_LoginInfo_T info;
        info.account = account;
        info.password = password;
        info.auto_login = automatic ? 1 : 0;
        return dispatcher->login(&info, &loginCallback);
    }

    // Every report either callback got, as "STATE:code", in arrival order per callback.
    static std::vector<std::string> briefs(const kotest::RecordingLoginCallback& callback) {
        std::vector<std::string> out;
        for (const LoginStateRecord& r : callback.states.all()) out.push_back(kotest::brief(r));
        return out;
    }
    // Both callbacks' reports, for failure messages.
    std::string history() const {
        std::string text = "login callback:";
        for (const std::string& r : briefs(loginCallback)) text += " " + r;
        text += "; state callback:";
        for (const std::string& r : briefs(stateCallback)) text += " " + r;
        return text;
    }
    // Waits until the callback got at least n reports of this brief form.
    static bool sawTimes(const kotest::RecordingLoginCallback& callback, const std::string& what,
                         std::size_t n) {
        const auto end = std::chrono::steady_clock::now() + kotest::kGenerousTimeout;
        do {
            std::size_t seen = 0;
            for (const std::string& r : briefs(callback)) seen += r == what;
            if (seen >= n) return true;
            std::this_thread::sleep_for(2ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    std::string config;
    std::shared_ptr<kocore::Dispatcher> dispatcher;
    // The callbacks outlive nothing but the dispatcher, which goes first.
    kotest::RecordingLoginCallback stateCallback;
    kotest::RecordingLoginCallback loginCallback;
};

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
            EXPECT_EQ(core.dispatcher->loginMaster().getLoginStatus(),
                      +(c.automatic ? kocore::ConnectState::RetryCounting : kocore::ConnectState::Unlogin));
            if (c.silentListener) {
                EXPECT_TRUE(connectionWaits(peer));  // the connect itself succeeded
            }

            if (c.automatic) {
                // Two more tries fail the same way and say so to the state callback.
                EXPECT_TRUE(FailingLinkCore::sawTimes(core.stateCallback,
                                                      "RETRYCOUNTING:" + std::to_string(kLinkFailed), 2))
                    << core.history();
                EXPECT_TRUE(FailingLinkCore::sawTimes(core.stateCallback, "RETRYING:200", 2)) << core.history();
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
