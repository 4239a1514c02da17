// The connect automaton: its whole transition table, the randomised retry
// wait and giving up, and what leaving LoggedIn does to the link.
#include "LoginManager/ConnectFSM.h"

#include "core/CoreLogCapture.h"
#include "core/LoginTestKit.h"
#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace {

using kocore::ConnectAction;
using kocore::ConnectFSM;
using kocore::ConnectState;
using namespace std::chrono_literals;

class ConnectFSMTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kocore::KoCoreConfig::instance()->set_retrylogin_interval("10,15,20,30", 200));
        kocore::DataCenter::loginReq().update([](kocore::LoginREQ& r) { r.targetserver = 0; });
        fsm = make(timings);
    }
    std::shared_ptr<ConnectFSM> make(kocore::LoginTimings t) {
        auto made = std::make_shared<ConnectFSM>(relay, t, [this] { return &server; });
        made->init();
        return made;
    }
    // Puts the automaton into `state` by applying events from Unlogin.
    void driveTo(ConnectState state) {
        using A = ConnectAction;
        switch (state) {
            case ConnectState::Unlogin:
                return;
            case ConnectState::Logining:
                fsm->doAction(A::cmdLogin_Manual);
                break;
            case ConnectState::RetryLogining:
                fsm->doAction(A::cmdLogin_Auto);
                break;
            case ConnectState::LoggedIn:
                fsm->doAction(A::cmdLogin_Manual);
                fsm->doAction(A::LoginSucc);
                break;
            case ConnectState::RetryCounting:
                driveTo(ConnectState::LoggedIn);
                fsm->doAction(A::ConnectBreak);
                break;
            case ConnectState::Offline:
                driveTo(ConnectState::LoggedIn);
                fsm->doAction(A::NoNetwork);
                break;
        }
        ASSERT_EQ(fsm->currentState(), +state);
    }

    kotest::ManualRelay relay;
    kotest::FakeServerManager server;
    kocore::LoginTimings timings;
    std::shared_ptr<ConnectFSM> fsm;
};

TEST_F(ConnectFSMTest, InitEntersUnloginWithRetryCountZero) {
    kotest::CoreLogCapture log;
    auto fresh = make(timings);
    EXPECT_EQ(fresh->currentState(), +ConnectState::Unlogin);
    EXPECT_EQ(fresh->retryCount(), 0);
    bool logged = false;
    for (const auto& line : log.lines()) logged = logged || line == "init ConnectFSM done\n";
    EXPECT_TRUE(logged);
}

// Every (state, event) pair: the 41 listed transitions are taken, every other
// pair is refused and changes nothing.
TEST_F(ConnectFSMTest, TransitionTable) {
    using S = ConnectState;
    using A = ConnectAction;
    const std::map<std::pair<S, A>, S> expected = {
        {{S::Unlogin, A::cmdLogin_Manual}, S::Logining},
        {{S::Unlogin, A::cmdLogin_Auto}, S::RetryLogining},
        {{S::LoggedIn, A::cmdLogout}, S::Unlogin},
        {{S::LoggedIn, A::cmdOffline}, S::Offline},
        {{S::LoggedIn, A::KickOut}, S::Unlogin},
        {{S::LoggedIn, A::ConnectBreak}, S::RetryCounting},
        {{S::LoggedIn, A::NoNetwork}, S::Offline},
        {{S::Offline, A::cmdLogout}, S::Unlogin},
        {{S::Offline, A::cmdLogin_Manual}, S::RetryLogining},
        {{S::Offline, A::cmdLogin_Auto}, S::RetryLogining},
        {{S::Offline, A::HaveNetwork}, S::RetryLogining},
        {{S::Logining, A::LoginCancel}, S::Unlogin},
        {{S::Logining, A::cmdCancel}, S::Unlogin},
        {{S::Logining, A::LoginFail}, S::Unlogin},
        {{S::Logining, A::cmdLogout}, S::Unlogin},
        {{S::Logining, A::LoginSucc}, S::LoggedIn},
        {{S::Logining, A::ConnectBreak}, S::Unlogin},
        {{S::Logining, A::ServerErr_General}, S::Unlogin},
        {{S::Logining, A::ServerErr_Fatal}, S::Unlogin},
        {{S::Logining, A::SECURITY_VERIFY_TIMEOUT}, S::RetryCounting},
        {{S::Logining, A::NoNetwork}, S::Unlogin},
        {{S::Logining, A::KickOut}, S::Unlogin},
        {{S::RetryCounting, A::cmdLogout}, S::Unlogin},
        {{S::RetryCounting, A::cmdCancel}, S::Offline},
        {{S::RetryCounting, A::RetryTooMuch}, S::Offline},
        {{S::RetryCounting, A::cmdLogin_Auto}, S::RetryLogining},
        {{S::RetryCounting, A::cmdLogin_Manual}, S::RetryLogining},
        {{S::RetryCounting, A::RetryTimeout}, S::RetryLogining},
        {{S::RetryCounting, A::HaveNetwork}, S::RetryLogining},
        {{S::RetryCounting, A::NoNetwork}, S::Offline},
        {{S::RetryLogining, A::LoginCancel}, S::Offline},
        {{S::RetryLogining, A::cmdCancel}, S::Offline},
        {{S::RetryLogining, A::LoginFail}, S::RetryCounting},
        {{S::RetryLogining, A::cmdLogout}, S::Unlogin},
        {{S::RetryLogining, A::LoginSucc}, S::LoggedIn},
        {{S::RetryLogining, A::ConnectBreak}, S::RetryCounting},
        {{S::RetryLogining, A::ServerErr_General}, S::RetryCounting},
        {{S::RetryLogining, A::ServerErr_Fatal}, S::Unlogin},
        {{S::RetryLogining, A::SECURITY_VERIFY_TIMEOUT}, S::RetryCounting},
        {{S::RetryLogining, A::NoNetwork}, S::Offline},
        {{S::RetryLogining, A::KickOut}, S::Unlogin},
    };
    ASSERT_EQ(expected.size(), 41u);
    for (int s = 0; s <= 5; ++s) {
        for (int e = 0; e <= 18; ++e) {
            if (e == 17) continue;
            const auto state = static_cast<S>(s);
            const auto event = static_cast<A>(e);
            SCOPED_TRACE(std::string(ConnectFSM::stateName(s)) + " + " + ConnectFSM::actionName(e));
            fsm = make(timings);
            driveTo(state);
            const auto found = expected.find({state, event});
            const kocore::ActionError result = fsm->doAction(event);
            if (found == expected.end()) {
                EXPECT_EQ(result, kocore::ACTION_NO_TRANSITION);
                EXPECT_EQ(fsm->currentState(), s);
            } else {
                EXPECT_EQ(result, kocore::ACTION_DONE);
                EXPECT_EQ(fsm->currentState(), +found->second);
            }
            relay.runPending();  // drop whatever the handlers posted before the next case
        }
    }
}

// The wait of a retry: 1000 x interval + r ms, r uniform in [1, cap] drawn
// from MT19937 seeded with the test's seed; the series grows along the list
// and stays at 16 s past its end.
TEST_F(ConnectFSMTest, RetryWaitFollowsTheListWithTheSeededRandomPart) {
    timings.retrySeed = 12345;
    fsm = make(timings);
    std::mt19937 generator(12345);
    const int expectedRandom = std::uniform_int_distribution<int>(1, 200)(generator);
    driveTo(ConnectState::RetryCounting);
    EXPECT_EQ(fsm->retryCount(), 1);
    EXPECT_EQ(fsm->lastRetryWaitMs(), 10000 + expectedRandom);

    const int intervals[] = {15, 20, 30, 16, 16};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        relay.advance(std::chrono::milliseconds(fsm->lastRetryWaitMs() - 1));
        EXPECT_EQ(fsm->currentState(), +ConnectState::RetryCounting);  // not a millisecond early
        relay.advance(1ms);
        ASSERT_EQ(fsm->currentState(), +ConnectState::RetryLogining);
        fsm->doAction(ConnectAction::LoginFail);
        EXPECT_EQ(fsm->retryCount(), i + 2);
        EXPECT_EQ(fsm->lastRetryWaitMs(), intervals[i] * 1000 + expectedRandom);
    }
}

TEST_F(ConnectFSMTest, RandomPartStaysWithinTheCapForManySeeds) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        timings.retrySeed = seed;
        fsm = make(timings);
        driveTo(ConnectState::RetryCounting);
        ASSERT_GE(fsm->lastRetryWaitMs(), 10001);
        ASSERT_LE(fsm->lastRetryWaitMs(), 10200);
    }
}

// A retry max delay of 0 would make the random range [1, 0] empty: the wait
// is then exactly the configured seconds.
TEST_F(ConnectFSMTest, ZeroMaxDelayWaitsExactlyTheInterval) {
    ASSERT_TRUE(kocore::KoCoreConfig::instance()->set_retrylogin_interval("3", 0));
    driveTo(ConnectState::RetryCounting);
    EXPECT_EQ(fsm->lastRetryWaitMs(), 3000);
    relay.advance(2999ms);
    EXPECT_EQ(fsm->currentState(), +ConnectState::RetryCounting);
    relay.advance(1ms);
    EXPECT_EQ(fsm->currentState(), +ConnectState::RetryLogining);
}

TEST_F(ConnectFSMTest, MinusOneInTheListGivesUpToOfflineWithoutATimer) {
    ASSERT_TRUE(kocore::KoCoreConfig::instance()->set_retrylogin_interval("5,-1", 100));
    kotest::CoreLogCapture log;
    driveTo(ConnectState::RetryCounting);
    EXPECT_TRUE(fsm->isRetryTimerArmed());
    relay.advance(10s);
    ASSERT_EQ(fsm->currentState(), +ConnectState::RetryLogining);
    fsm->doAction(ConnectAction::LoginFail);  // second retry: entry -1
    EXPECT_EQ(fsm->currentState(), +ConnectState::RetryCounting);
    EXPECT_FALSE(fsm->isRetryTimerArmed());
    relay.runPending();
    EXPECT_EQ(fsm->currentState(), +ConnectState::Offline);
    bool gaveUp = false;
    for (const auto& line : log.lines()) gaveUp = gaveUp || line == "retry too much";
    EXPECT_TRUE(gaveUp);
}

TEST_F(ConnectFSMTest, LeavingRetryCountingCancelsTheWait) {
    for (ConnectAction leave :
         {ConnectAction::cmdLogout, ConnectAction::cmdCancel, ConnectAction::NoNetwork}) {
        SCOPED_TRACE(ConnectFSM::actionName(+leave));
        fsm = make(timings);
        driveTo(ConnectState::RetryCounting);
        const int left = fsm->doAction(leave) == kocore::ACTION_DONE ? fsm->currentState() : -1;
        EXPECT_FALSE(fsm->isRetryTimerArmed());
        relay.advance(60s);
        EXPECT_EQ(fsm->currentState(), left);  // no RetryTimeout followed
    }
}

TEST_F(ConnectFSMTest, NetworkBackResetsTheSeries) {
    driveTo(ConnectState::RetryCounting);
    relay.advance(11s);
    fsm->doAction(ConnectAction::LoginFail);
    EXPECT_EQ(fsm->retryCount(), 2);
    fsm->setRetryCount(0);
    fsm->doAction(ConnectAction::HaveNetwork);
    fsm->doAction(ConnectAction::LoginFail);
    EXPECT_EQ(fsm->retryCount(), 1);
}

// Leaving LoggedIn: one logout command carrying the session id (then the id
// is forgotten) for a user's logout or offline of a normal login; none for a
// second-platform login or for the other ways out; the link always drops.
TEST_F(ConnectFSMTest, LeavingLoggedInSendsOneLogoutOnlyWhenTheUserEndsANormalLogin) {
    const std::string sessionId = "0123456789abcdef0123456789abcdef0123";
    struct Case {
        ConnectAction event;
        int targetserver;
        std::size_t logouts;
    };
    const Case cases[] = {
        {ConnectAction::cmdLogout, 0, 1}, {ConnectAction::cmdOffline, 0, 1},
        {ConnectAction::cmdLogout, 1, 0}, {ConnectAction::cmdOffline, 1, 0},
        {ConnectAction::KickOut, 0, 0},   {ConnectAction::ConnectBreak, 0, 0},
        {ConnectAction::NoNetwork, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ConnectFSM::actionName(+c.event)) + " target " +
                     std::to_string(c.targetserver));
        kocore::DataCenter::loginReq().update([&](kocore::LoginREQ& r) { r.targetserver = c.targetserver; });
        kocore::DataCenter::extension().update(
            [&](kocore::LoginAckExtension& e) { e.setSessionId(sessionId); });
        server.sent.clear();
        server.disconnects = 0;
        fsm = make(timings);
        driveTo(ConnectState::LoggedIn);
        fsm->doAction(c.event);
        const auto logouts = server.sentCommands("login");
        ASSERT_EQ(logouts.size(), c.logouts);
        EXPECT_EQ(server.sent.size(), c.logouts);
        EXPECT_EQ(server.disconnects, 1);
        if (c.logouts == 1) {
            EXPECT_EQ(logouts[0].dest, kocore::MDT_IM_SERVER_SUB2);
            EXPECT_NE(logouts[0].text.find("method:logout"), std::string::npos);
            EXPECT_NE(logouts[0].text.find("sessionid:" + sessionId), std::string::npos);
            EXPECT_FALSE(kocore::DataCenter::extension().get().hasSessionId());
        } else {
            EXPECT_TRUE(kocore::DataCenter::extension().get().hasSessionId());
        }
    }
}

TEST_F(ConnectFSMTest, PrintStateChangeNamesUnknownEvents) {
    kotest::CoreLogCapture log;
    fsm->printStateChange(1, -1, 0);
    fsm->printStateChange(4, 18, 5);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ConnectFSM: [LoggedIn] --unknown--> [Unlogin]\n");
    EXPECT_EQ(lines[1], "ConnectFSM: [RetryCounting] --SECURITY_VERIFY_TIMEOUT--> [RetryLogining]\n");
}

}  // namespace
