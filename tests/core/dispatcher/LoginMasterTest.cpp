// The login master with a stand-in link and a relay the test pumps: which
// report reaches which callback with which code, for the normal login, the
// verification code, failures, kick-outs, breaks, network changes, cancel,
// restarts, the user-query keys and the second-platform login.
#include "dispatcher/LoginMaster.h"

#include "core/LoginTestKit.h"
#include "records/DataCenter.h"
#include "support/RecordingCallbacks.h"
#include "transport/KoCoreConfig.h"
#include "util/UserKeyCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kocore::LoginMaster;
using kotest::LoginStateRecord;
using namespace std::chrono_literals;

std::vector<std::string> briefs(const kotest::RecordingLoginCallback& callback) {
    std::vector<std::string> out;
    for (const auto& r : callback.states.all()) out.push_back(brief(r));
    return out;
}

class LoginMasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kocore::KoCoreConfig::instance()->set_retrylogin_interval("2,4", 0));
        kocore::DataCenter::instance()->setSecondVerifyMode(false);
        master = std::make_shared<LoginMaster>(relay, kocore::LoginTimings{}, [this] { return &server; });
        ASSERT_TRUE(master->init());
        master->set_callback(&stateCallback);
    }

    void login(bool automatic = false, kotest::RecordingLoginCallback* callback = nullptr,
               const char* typedCode = nullptr) {
        kocore::_VerifyCode_T code{"https://v.example/img", "t1", "60", typedCode};
        kocore::_LoginInfo_T info;
        info.account = "alice";
        info.password = "pw";
        info.auto_login = automatic ? 1 : 0;
        info.v_code = typedCode ? &code : nullptr;
        ASSERT_TRUE(master->login(&info, callback ? callback : &loginCallback));
        relay.runPending();
    }
    void linkUp(bool fast = false) {
        master->onNetworkEvent(LoginMaster::kSocketConnected, fast ? 1 : 0);
        relay.runPending();
    }
    uint32_t deliver(const std::string& text) {
        const uint32_t r = master->onNetworkData(reinterpret_cast<const unsigned char*>(text.data()),
                                                 static_cast<unsigned>(text.size()), 0x99);
        relay.runPending();
        return r;
    }
    int lastSeq(const std::string& command) {
        const auto sent = server.sentCommands(command);
        return sent.empty() ? -1 : kotest::sequenceOf(sent.back().text);
    }
    void answerVerify(int code, const std::string& vcode = "VC1") {
        deliver(kotest::verifyAnswerText(lastSeq("security"), code, vcode));
    }
    void answerLogin(int code) { deliver(kotest::loginAnswerText(lastSeq("login"), code)); }
    void loginFully(bool automatic = false) {
        login(automatic);
        linkUp();
        answerVerify(200);
        answerLogin(200);
        ASSERT_TRUE(master->isLoggedIn());
    }
    void event(int kind) {
        master->onNetworkEvent(kind, 0);
        relay.runPending();
    }

    kotest::ManualRelay relay;
    kotest::FakeServerManager server;
    kotest::RecordingLoginCallback stateCallback;
    kotest::RecordingLoginCallback loginCallback;
    std::shared_ptr<LoginMaster> master;
};

TEST_F(LoginMasterTest, ManualLoginReportsLoggingThenLoggedInToTheLoginsCallback) {
    login();
    EXPECT_EQ(master->getLoginStatus(), +kocore::ConnectState::Logining);
    EXPECT_EQ(server.connects, 1);
    linkUp();
    ASSERT_EQ(server.sentCommands("security").size(), 1u);
    answerVerify(200);
    ASSERT_EQ(server.sentCommands("login").size(), 1u);
    EXPECT_NE(server.sentCommands("login")[0].text.find("kickout=\"true\""), std::string::npos);
    answerLogin(200);
    EXPECT_TRUE(master->isLoggedIn());
    EXPECT_EQ(briefs(stateCallback), std::vector<std::string>{"LOGGING:200"});
    ASSERT_EQ(briefs(loginCallback), std::vector<std::string>{"LOGGEDIN:200"});
    const auto result = loginCallback.states.all()[0].result;
    ASSERT_TRUE(result && result->ext);
    EXPECT_EQ(result->imid, "42");
    EXPECT_EQ(result->ack_code, 200);
    EXPECT_EQ(result->ext->sessionid.size(), 37u);
    EXPECT_EQ(result->ext->account, "alice@corp");

    // The login callback is used up: later reports go to the state callback.
    master->logout();
    relay.runPending();
    EXPECT_EQ(briefs(stateCallback), (std::vector<std::string>{"LOGGING:200", "UNLOGIN:200"}));
    EXPECT_EQ(server.sentCommands("login").size(), 2u);  // the logout command
}

TEST_F(LoginMasterTest, VerificationCodeIsAskedForThenTheTypedCodeLogsIn) {
    login();
    linkUp();
    answerVerify(200, "");
    EXPECT_EQ(master->loginFsm()->currentState(), +kocore::LoginState::WaitVerify);
    ASSERT_EQ(briefs(loginCallback), std::vector<std::string>{"UNLOGIN:405"});
    const auto asked = loginCallback.states.all()[0].result;
    ASSERT_TRUE(asked && asked->v_code);
    EXPECT_EQ(asked->v_code->v_url, "https://v.example/img");
    EXPECT_EQ(asked->v_code->v_period, "60");

    kotest::RecordingLoginCallback second;
    login(false, &second, "typed-1234");
    EXPECT_EQ(server.connects, 1);  // not restarted
    const auto sent = server.sentCommands("login");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].text.find("v_code:typed-1234"), std::string::npos);
    answerLogin(200);
    EXPECT_EQ(briefs(second), std::vector<std::string>{"LOGGEDIN:200"});
}

TEST_F(LoginMasterTest, LoginAnswerCodesReachTheUser) {
    struct Case {
        bool automatic;
        int verify;
        int login;
        std::vector<std::string> toLogin;  // the login call's callback
    };
    const Case cases[] = {
        {false, 200, 402, {"UNLOGIN:402"}},    {false, 200, 484, {"UNLOGIN:484"}},
        {false, 200, 488, {"UNLOGIN:488"}},    {false, 200, 410, {"UNLOGIN:410"}},
        {false, 200, 503, {"UNLOGIN:503"}},    {false, 441, 0, {"UNLOGIN:441"}},
        {true, 441, 0, {"RETRYCOUNTING:441"}}, {true, 200, 503, {"RETRYCOUNTING:503"}},
        {true, 200, 402, {"UNLOGIN:402"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.automatic) + " " + std::to_string(c.verify) + " " +
                     std::to_string(c.login));
        loginCallback.states.clear();
        master->logout();
        master->cancel();
        relay.runPending();
        master->connectFsm()->resetWithoutNotify1(+kocore::ConnectState::Unlogin);
        login(c.automatic);
        linkUp();
        answerVerify(c.verify);
        if (c.login) answerLogin(c.login);
        EXPECT_EQ(briefs(loginCallback), c.toLogin);
    }
}

TEST_F(LoginMasterTest, ServerErrorResultCarriesTheRecord) {
    login();
    linkUp();
    answerVerify(200);
    answerLogin(402);
    const auto result = loginCallback.states.all().at(0).result;
    ASSERT_TRUE(result && result->ext);
    EXPECT_EQ(result->ack_code, 402);
}

TEST_F(LoginMasterTest, UnansweredCommandsReportTheirTimeOutCodes) {
    login();
    linkUp();
    relay.advance(10s);  // no verify answer: a retry follows
    EXPECT_EQ(briefs(loginCallback), std::vector<std::string>{"RETRYCOUNTING:20121107"});
    relay.advance(2s);  // the first interval, no random part
    EXPECT_EQ(briefs(stateCallback), (std::vector<std::string>{"LOGGING:200", "RETRYING:200"}));
    linkUp();
    answerVerify(200);
    relay.advance(10s);  // no login answer
    EXPECT_EQ(briefs(stateCallback).back(), "RETRYCOUNTING:16777722");
}

TEST_F(LoginMasterTest, ConnectFailureIsUnloginForAUserAndARetryWhenAutomatic) {
    login();
    event(LoginMaster::kSocketConnectFailed);
    EXPECT_EQ(briefs(loginCallback), std::vector<std::string>{"UNLOGIN:100001"});
    login(true);
    event(LoginMaster::kSocketConnectFailed);
    EXPECT_EQ(briefs(loginCallback), (std::vector<std::string>{"UNLOGIN:100001", "RETRYCOUNTING:100001"}));
}

// A kick-out notice is consumed; it ends the login with 418 and the record
// while logged in or logging in, and is only stored otherwise.
TEST_F(LoginMasterTest, KickOutInEachState) {
    const std::string notice =
        "login 1.0 N 0\r\nmethod:kickout\r\nreason:other device\r\nfrom_plat:mac\r\n\r\n";
    struct Case {
        const char* name;
        std::function<void()> reach;
        bool reported;
    };
    const Case cases[] = {
        {"LoggedIn", [&] { loginFully(); }, true},
        {"Logining", [&] { login(); }, true},
        {"RetryLogining", [&] { login(true); }, true},
        {"RetryCounting",
         [&] {
             loginFully();
             event(LoginMaster::kHeartbeatTimeOut);
         },
         false},
        {"Offline",
         [&] {
             loginFully();
             master->networkChanged(kocore::NETWORK_DISCONNECTED);
             relay.runPending();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        master->connectFsm()->resetWithoutNotify1(+kocore::ConnectState::Unlogin);
        c.reach();
        stateCallback.states.clear();
        loginCallback.states.clear();
        EXPECT_EQ(deliver(notice), LoginMaster::kConsumed);
        EXPECT_EQ(kocore::DataCenter::kickoutNotify().get().reason, "other device");
        std::vector<LoginStateRecord> reports = stateCallback.states.all();
        for (const auto& r : loginCallback.states.all()) reports.push_back(r);
        if (!c.reported) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(brief(reports[0]), "UNLOGIN:418");
        ASSERT_TRUE(reports[0].result && reports[0].result->kickout);
        EXPECT_EQ(reports[0].result->kickout->from_plat, "mac");
        EXPECT_EQ(reports[0].result->kickout->logid, 0x99);
        EXPECT_EQ(master->getLoginStatus(), +kocore::ConnectState::Unlogin);
    }
}

TEST_F(LoginMasterTest, BreakWhileLoggedInRetriesAndLogsBackInByFastLogin) {
    loginFully();
    event(LoginMaster::kHeartbeatTimeOut);
    EXPECT_EQ(briefs(stateCallback).back(), "RETRYCOUNTING:100001");
    EXPECT_EQ(server.disconnects, 1);
    relay.advance(2s);
    EXPECT_EQ(briefs(stateCallback).back(), "RETRYING:200");
    EXPECT_TRUE(master->loginFsm()->isRelogin());
    linkUp(true);
    EXPECT_EQ(briefs(stateCallback).back(), "LOGGEDIN:200");
    EXPECT_TRUE(master->isLoggedIn());
}

// A break while logging in resets the login automaton silently and is the
// login's outcome: reported with the link's code (the connection-failure code
// when the event carries none), never as success.
TEST_F(LoginMasterTest, BreakWhileLoggingInReportsTheLinksCode) {
    struct Case {
        int kind;
        int arg;
        bool automatic;
        const char* outcome;
    };
    const Case cases[] = {
        {LoginMaster::kSocketDisconnected, 100001, false, "UNLOGIN:100001"},
        {LoginMaster::kSocketDisconnected, 100001, true, "RETRYCOUNTING:100001"},
        {LoginMaster::kSocketDisconnected, 0, false, "UNLOGIN:100001"},
        {LoginMaster::kSocketDisconnected, 200, false, "UNLOGIN:100001"},
        {LoginMaster::kHeartbeatTimeOut, 0, false, "UNLOGIN:100001"},
        {LoginMaster::kHeartbeatTimeOut, 0, true, "RETRYCOUNTING:100001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.outcome) + " kind " + std::to_string(c.kind) + " arg " +
                     std::to_string(c.arg));
        kotest::RecordingLoginCallback callback;
        login(c.automatic, &callback);
        linkUp();
        master->onNetworkEvent(c.kind, c.arg);
        relay.runPending();
        EXPECT_EQ(master->loginFsm()->currentState(), +kocore::LoginState::Zero);
        EXPECT_EQ(briefs(callback), std::vector<std::string>{c.outcome});
        master->logout();
        relay.runPending();
        if (c.automatic) {
            EXPECT_EQ(briefs(stateCallback).back(), "UNLOGIN:200");  // the user's logout
        } else {
            EXPECT_EQ(briefs(stateCallback).back(), "LOGGING:200");  // already logged out: nothing
        }
        relay.advance(20s);  // the aborted verify command's timer is gone
        EXPECT_EQ(callback.states.count(), 1u);
        stateCallback.states.clear();
    }
}

// A retry fails on the link, and the user logs out just as the next retry
// starts (the logout queued behind the retry, ahead of the new attempt's own
// reset): the logout reports 200, not the earlier attempt's failure.
TEST_F(LoginMasterTest, LogoutAsARetryStartsReportsSuccess) {
    login(true);
    linkUp();
    event(LoginMaster::kSocketDisconnected);
    ASSERT_EQ(briefs(loginCallback), std::vector<std::string>{"RETRYCOUNTING:100001"});
    relay.manualClock().advance(10s);  // the retry wait is over: its handler is queued
    ASSERT_TRUE(relay.runOne());       // ... and queues the retry
    ASSERT_EQ(relay.queued(), 1u);
    ASSERT_EQ(master->getLoginStatus(), +kocore::ConnectState::RetryCounting);
    master->logout();
    relay.runPending();
    EXPECT_EQ(briefs(stateCallback),
              (std::vector<std::string>{"RETRYING:200", "RETRYING:200", "UNLOGIN:200"}));
    EXPECT_EQ(master->getLoginStatus(), +kocore::ConnectState::Unlogin);
}

// The server refuses the login and drops the link; the break is queued while
// the refusal is still on its way through the login automaton: the refusal
// is the cause the user hears.
TEST_F(LoginMasterTest, BreakBehindARefusedLoginKeepsTheRefusalsCode) {
    login();
    linkUp();
    answerVerify(200);
    const std::string refusal = kotest::loginAnswerText(lastSeq("login"), 402);
    master->onNetworkData(reinterpret_cast<const unsigned char*>(refusal.data()),
                          static_cast<unsigned>(refusal.size()), 0x99);
    ASSERT_TRUE(relay.runOne());  // the answer is read; the failure it found is queued
    ASSERT_EQ(master->getLoginStatus(), +kocore::ConnectState::Logining);
    master->onNetworkEvent(LoginMaster::kSocketDisconnected, 100001);
    relay.runPending();
    EXPECT_EQ(briefs(loginCallback), std::vector<std::string>{"UNLOGIN:402"});
    EXPECT_EQ(master->getLoginStatus(), +kocore::ConnectState::Unlogin);
}

TEST_F(LoginMasterTest, NetworkLostAndBack) {
    loginFully();
    master->networkChanged(kocore::NETWORK_DISCONNECTED);
    relay.runPending();
    EXPECT_EQ(briefs(stateCallback).back(), "OFFLINE:100001");
    master->connectFsm()->setRetryCount(3);
    master->networkChanged(kocore::NETWORK_CONNECTED);
    EXPECT_EQ(master->connectFsm()->retryCount(), 0);
    relay.runPending();
    EXPECT_EQ(briefs(stateCallback).back(), "RETRYING:200");
    linkUp(true);
    EXPECT_TRUE(master->isLoggedIn());
}

TEST_F(LoginMasterTest, CancelWhileAwaitingACode) {
    for (bool automatic : {false, true}) {
        SCOPED_TRACE(automatic);
        loginCallback.states.clear();
        master->connectFsm()->resetWithoutNotify1(+kocore::ConnectState::Unlogin);
        login(automatic);
        linkUp();
        answerVerify(200, "");
        master->cancel();
        relay.runPending();
        const auto all = briefs(loginCallback);
        std::vector<std::string> reports = all;
        for (const auto& r : stateCallback.states.all()) reports.push_back(brief(r));
        EXPECT_NE(std::find(reports.begin(), reports.end(), automatic ? "OFFLINE:465" : "UNLOGIN:465"),
                  reports.end());
        stateCallback.states.clear();
    }
}

TEST_F(LoginMasterTest, RetriesGiveUpOfflineWith16777722) {
    ASSERT_TRUE(kocore::KoCoreConfig::instance()->set_retrylogin_interval("1,-1", 0));
    loginFully();
    event(LoginMaster::kHeartbeatTimeOut);
    relay.advance(1s);
    event(LoginMaster::kSocketConnectFailed);
    EXPECT_EQ(briefs(stateCallback).back(), "OFFLINE:16777722");
}

TEST_F(LoginMasterTest, LogoutWhileLoggedOutReportsNothing) {
    master->logout();
    relay.runPending();
    EXPECT_EQ(stateCallback.states.count(), 0u);
    EXPECT_EQ(master->getLoginStatus(), +kocore::ConnectState::Unlogin);
}

TEST_F(LoginMasterTest, SecondLoginRestartsAndReplacesTheCallback) {
    login();
    linkUp();
    kotest::RecordingLoginCallback second;
    login(false, &second);
    EXPECT_EQ(server.connects, 2);
    EXPECT_EQ(master->getLoginStatus(), +kocore::ConnectState::Logining);
    EXPECT_EQ(briefs(stateCallback), (std::vector<std::string>{"LOGGING:200", "LOGGING:200"}));
    linkUp();
    answerVerify(200);
    answerLogin(200);
    EXPECT_EQ(loginCallback.states.count(), 0u);
    EXPECT_EQ(briefs(second), std::vector<std::string>{"LOGGEDIN:200"});

    kotest::RecordingLoginCallback third;  // while logged in: restarted without an UNLOGIN report
    login(false, &third);
    EXPECT_EQ(briefs(stateCallback).back(), "LOGGING:200");
    EXPECT_EQ(third.states.count(), 0u);
}

TEST_F(LoginMasterTest, UserQueryAnswerStoresBothKeyForms) {
    const std::string query =
        "user 1.0 A 3\r\nmethod:query\r\ncode:200\r\n\r\n<user><account key=\"plain-key\"/></user>";
    EXPECT_EQ(deliver(query), LoginMaster::kUserKeysStored);
    const kocore::KeyInfo keys = kocore::DataCenter::keyinfo().get();
    EXPECT_EQ(keys.userquerykey0, kocore::EncodeKey_M0("plain-key"));
    EXPECT_EQ(keys.userquerykey1, kocore::EncodeKey_M1(keys.userquerykey0));
    EXPECT_EQ(kocore::DecodeKey_M1(keys.userquerykey1), "plain-key");
    EXPECT_EQ(deliver("user 1.0 A 4\r\nmethod:query\r\ncode:200\r\n\r\n<user><account/></user>"),
              LoginMaster::kNotLoginStage);
    EXPECT_EQ(kocore::DataCenter::keyinfo().get().userquerykey0, keys.userquerykey0);
    EXPECT_EQ(deliver("not a packet"), LoginMaster::kNotLoginStage);
    EXPECT_EQ(deliver("msg 1.0 N 1\r\nmethod:x\r\n\r\n"), LoginMaster::kNotLoginStage);
}

TEST_F(LoginMasterTest, SecondPlatformLoginRunsAsARetry) {
    const std::string token("x-token\0bin", 11);
    ASSERT_TRUE(master->login2X(token.data(), static_cast<int>(token.size())));
    relay.runPending();
    EXPECT_EQ(briefs(stateCallback), std::vector<std::string>{"RETRYING:200"});
    EXPECT_EQ(server.login2X, std::vector<std::string>{token});
    EXPECT_EQ(server.connects, 0);  // the login automaton is not used
    event(LoginMaster::kLogin2XConnected);
    EXPECT_EQ(briefs(stateCallback).back(), "LOGGEDIN:200");

    master->logout();
    relay.runPending();
    EXPECT_TRUE(server.sentCommands("login").empty());  // no logout command for a second-platform login
    ASSERT_TRUE(master->login2X(token.data(), static_cast<int>(token.size())));
    relay.runPending();
    event(LoginMaster::kLogin2XFailed);
    EXPECT_EQ(briefs(stateCallback).back(), "RETRYCOUNTING:404");
}

TEST_F(LoginMasterTest, RefusedLoginCommandAnswersThePendingCallbackWith400) {
    login();
    ASSERT_EQ(master->getLoginStatus(), +kocore::ConnectState::Logining);
    master->asyncAction(master->connectFsm(), +kocore::ConnectAction::cmdLogin_Manual);
    master->asyncAction(master->connectFsm(),
                        +kocore::ConnectAction::RetryTimeout);  // refused, told to nobody
    relay.runPending();
    EXPECT_EQ(briefs(loginCallback), std::vector<std::string>{"NULL:400"});
    EXPECT_EQ(briefs(stateCallback), std::vector<std::string>{"LOGGING:200"});
}

TEST_F(LoginMasterTest, NullRecordIsRefused) {
    EXPECT_FALSE(master->login(nullptr, &loginCallback));
    EXPECT_EQ(relay.queued(), 0u);
}

TEST(UserKeyCodecTest, FormsRoundTrip) {
    for (const std::string& key :
         {std::string(), std::string("k"), std::string("0123456789abcdef"), std::string("\0\xff\x10", 3)}) {
        const std::string key0 = kocore::EncodeKey_M0(key);
        const std::string key1 = kocore::EncodeKey_M1(key0);
        EXPECT_EQ(key0.size(), key.size());
        EXPECT_EQ(key1.size(), key.size() + 4);
        if (!key.empty()) {
            EXPECT_EQ(kocore::DecodeKey_M1(key1), key);
        }
        if (key.size() > 2) {
            EXPECT_NE(key0, key);
        }
    }
    EXPECT_EQ(kocore::DecodeKey_M1("abcd"), "abcd");  // 4 bytes or fewer stay as they are
}

}  // namespace
