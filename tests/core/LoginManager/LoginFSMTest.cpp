// The login automaton: how each verify and login answer ends the attempt,
// the server-time correction, stale answers, the two time-outs and the forced
// return to the first state.
#include "LoginManager/LoginFSM.h"

#include "IMProtocol/xmpp/BaseResponse.h"
#include "IMProtocol/xmpp/LoginCommand.h"
#include "LoginManager/FsmStateObserver.h"
#include "core/CoreLogCapture.h"
#include "core/LoginTestKit.h"
#include "records/DataCenter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using kocore::LoginAction;
using kocore::LoginFSM;
using kocore::LoginState;
using namespace std::chrono_literals;

const std::string& kLoginSessionId = kotest::kTestSessionId;

std::shared_ptr<kocore::BaseResponse> verifyAnswer(int seq, int code, const std::string& vcode) {
    return kocore::BaseResponse::parserResponse(kotest::verifyAnswerText(seq, code, vcode), 0);
}

std::shared_ptr<kocore::BaseResponse> loginAnswer(int seq, int code,
                                                  const std::string& sessionId = kLoginSessionId,
                                                  const std::string& serverTime = "1000") {
    return kocore::BaseResponse::parserResponse(kotest::loginAnswerText(seq, code, sessionId, serverTime),
                                                0x55);
}

class LoginFSMTest : public ::testing::Test {
protected:
    void SetUp() override {
        kocore::LoginREQ req;
        req.account = "alice";
        req.password = "pw-secret";
        req.ko_token = "KT-secret";
        kocore::DataCenter::loginReq().set(req);
        kocore::DataCenter::instance()->setSecondVerifyMode(false);
        fsm = make();
    }
    void TearDown() override {
        for (int s = 0; s <= 10; ++s) {
            fsm->detachEnterObserver(s, &observer);
            fsm->detachLeaveObserver(s, &observer);
        }
    }
    std::shared_ptr<LoginFSM> make() {
        auto made = std::make_shared<LoginFSM>(relay, timings, [this] { return &server; });
        made->init();
        for (int s = 0; s <= 10; ++s) {
            made->attachEnterObserver(s, &observer);
            made->attachLeaveObserver(s, &observer);
        }
        return made;
    }
    // Applies an event and runs what it posted.
    void apply(LoginAction event) {
        fsm->doAction(event);
        relay.runPending();
    }
    void toCheckingId() {
        apply(LoginAction::cmdLogin);
        apply(LoginAction::ConnectSucc);
        ASSERT_EQ(fsm->currentState(), +LoginState::CheckingID);
    }
    void toCheckingPwd() {
        toCheckingId();
        fsm->onRecvResponse(verifyAnswer(fsm->verifySeq(), 200, "VC1"));
        relay.runPending();
        ASSERT_EQ(fsm->currentState(), +LoginState::CheckingPwd);
    }
    int lastEvent() const { return changes.empty() ? -2 : changes.back().second; }

    kotest::ManualRelay relay;
    kotest::FakeServerManager server;
    kocore::LoginTimings timings;
    std::vector<std::pair<int, int>> changes;  // (previous, event) per change
    kocore::FsmStateObserver observer{
        [this](int previous, int event) { changes.emplace_back(previous, event); }};
    std::shared_ptr<LoginFSM> fsm;
};

TEST_F(LoginFSMTest, InitEntersZero) {
    kotest::CoreLogCapture log;
    auto fresh = std::make_shared<LoginFSM>(relay, timings, [this] { return &server; });
    fresh->init();
    EXPECT_EQ(fresh->currentState(), +LoginState::Zero);
    EXPECT_EQ(log.lines().back(), "init LoginFSM done");
}

TEST_F(LoginFSMTest, ALinkThatCannotStartFailsWithoutSending) {
    server.connectResult = false;
    apply(LoginAction::cmdLogin);
    EXPECT_EQ(server.connects, 1);
    EXPECT_EQ(fsm->currentState(), +LoginState::LoginFail);
    EXPECT_EQ(lastEvent(), +LoginAction::ConnectFail);
    EXPECT_TRUE(server.sent.empty());
}

TEST_F(LoginFSMTest, FastLoginSkipsBothCommands) {
    apply(LoginAction::cmdLogin);
    apply(LoginAction::ConnectFastSucc);
    EXPECT_EQ(fsm->currentState(), +LoginState::LoginSucc);
    EXPECT_TRUE(server.sent.empty());
    EXPECT_EQ(fsm->getErrorReason(), 0);
}

TEST_F(LoginFSMTest, VerifyAnswerDecidesTheNextStep) {
    struct Case {
        int code;
        const char* vcode;
        LoginAction event;
        LoginState state;
    };
    const Case cases[] = {
        {200, "VC1", LoginAction::IDPass, LoginState::CheckingPwd},
        {200, "", LoginAction::NeedVerify, LoginState::PullVerifyCode},
        {441, "", LoginAction::Reset, LoginState::LoginFail},
        {500, "VC1", LoginAction::CheckingIDErr, LoginState::LoginFail},
        {403, "", LoginAction::CheckingIDErr, LoginState::LoginFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " v_code '" + c.vcode + "'");
        fsm->resetToZero(false);
        server.sent.clear();
        toCheckingId();
        ASSERT_EQ(server.sent.size(), 1u);
        EXPECT_EQ(server.sent[0].command(), "security");
        EXPECT_EQ(server.sent[0].logid, fsm->lastLogid());
        EXPECT_NE(fsm->lastLogid(), 0);
        fsm->onRecvResponse(verifyAnswer(fsm->verifySeq(), c.code, c.vcode));
        EXPECT_FALSE(fsm->isVerifyTimerArmed());
        relay.runPending();
        EXPECT_EQ(fsm->currentState(), +c.state);
        EXPECT_EQ(lastEvent(), +c.event);
        EXPECT_EQ(fsm->getErrorReason(), c.code);
        const kocore::VerifyCodeACK ack = kocore::DataCenter::verifyAck().get();
        EXPECT_EQ(ack.code, std::to_string(c.code));
        EXPECT_EQ(ack.type, "1");
        EXPECT_EQ(ack.lid_type, "7");
        EXPECT_EQ(ack.v_code, c.vcode);
    }
}

TEST_F(LoginFSMTest, AcceptedVerifyCodeTravelsInTheLoginCommandWithTheVerifyLogId) {
    toCheckingPwd();
    ASSERT_EQ(server.sent.size(), 2u);
    const auto& login = server.sent[1];
    EXPECT_EQ(login.command(), "login");
    EXPECT_NE(login.text.find("v_code:VC1"), std::string::npos);
    EXPECT_NE(login.text.find("v_url:https://v.example/img"), std::string::npos);
    EXPECT_EQ(login.logid, server.sent[0].logid);
    EXPECT_TRUE(fsm->isLoginTimerArmed());
    EXPECT_EQ(kocore::DataCenter::verifyReq().get().lid_type, "7");
}

TEST_F(LoginFSMTest, LoginAnswerDecidesTheEnd) {
    struct Case {
        int code;
        LoginAction event;
        LoginState state;
        int reason;
    };
    const Case cases[] = {
        {200, LoginAction::LoginSucc, LoginState::LoginSucc, 0},
        {402, LoginAction::PwdErr, LoginState::LoginFail, 402},
        {405, LoginAction::VerifyErr, LoginState::LoginFail, 405},
        {410, LoginAction::VerifyErr, LoginState::LoginFail, 410},
        {411, LoginAction::VerifyErr, LoginState::LoginFail, 411},
        {487, LoginAction::VerifyErr, LoginState::LoginFail, 487},
        {484, LoginAction::checkingPwdErr, LoginState::LoginFail, 484},
        {503, LoginAction::checkingPwdErr, LoginState::LoginFail, 503},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fsm->resetToZero(false);
        server.disconnects = 0;
        toCheckingPwd();
        fsm->onRecvResponse(loginAnswer(fsm->loginSeq(), c.code));
        EXPECT_FALSE(fsm->isLoginTimerArmed());
        relay.runPending();
        EXPECT_EQ(fsm->currentState(), +c.state);
        EXPECT_EQ(lastEvent(), +c.event);
        EXPECT_EQ(fsm->getErrorReason(), c.reason);
        EXPECT_EQ(kocore::DataCenter::instance()->isSecondVerifyMode(), c.code == 487);
        EXPECT_EQ(server.disconnects, c.state == LoginState::LoginFail ? 1 : 0);
        EXPECT_EQ(kocore::DataCenter::loginAck().get().ack_code, std::to_string(c.code));
    }
}

TEST_F(LoginFSMTest, LoginAnswerFillsTheCache) {
    toCheckingPwd();
    fsm->onRecvResponse(loginAnswer(fsm->loginSeq(), 200));
    relay.runPending();
    const kocore::LoginACK ack = kocore::DataCenter::loginAck().get();
    EXPECT_EQ(ack.imid, "42");
    EXPECT_EQ(ack.logid, 0x55);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ack.s4seed.data()), 16),
              std::string(server.seed, 16));
    const kocore::LoginAckExtension ext = kocore::DataCenter::extension().get();
    EXPECT_EQ(ext.sessionIdText(), kLoginSessionId);
    EXPECT_EQ(ext.sessionidlength, 37);
    EXPECT_EQ(ext.kouss, "KS-secret");
    EXPECT_EQ(ext.ztuss, "ZT-answer");
    EXPECT_EQ(ext.account, "alice@corp");
    const kocore::LoginREQ req = kocore::DataCenter::loginReq().get();
    EXPECT_EQ(req.kouss, "KS-secret");
    EXPECT_EQ(req.ko_token, "");  // one login only
    EXPECT_EQ(req.account, "alice@corp");
    EXPECT_EQ(kocore::DataCenter::verifyReq().get().lid, "alice@corp");
}

TEST_F(LoginFSMTest, RequestZtussWinsOverTheAnswers) {
    kocore::DataCenter::loginReq().update([](kocore::LoginREQ& r) { r.ztuss = "ZT-request"; });
    toCheckingPwd();
    fsm->onRecvResponse(loginAnswer(fsm->loginSeq(), 200));
    relay.runPending();
    EXPECT_EQ(kocore::DataCenter::extension().get().ztuss, "ZT-request");
    const kocore::LoginREQ req = kocore::DataCenter::loginReq().get();
    EXPECT_EQ(std::string(req.secondPlatformData()), "ZT-request");
    EXPECT_EQ(req.secondPlatformDataLength(), 10);
    EXPECT_EQ(kocore::DataCenter::verifyReq().get().ztuss, "ZT-request");
}

// Half the transit time, at most 5 s, is added to the server's clock.
TEST_F(LoginFSMTest, ServerTimeIsCorrectedByHalfTheTransit) {
    timings.loginAnswer = 120s;
    fsm = make();
    struct Case {
        std::chrono::seconds transit;
        const char* serverTime;
        const char* stored;
    };
    const Case cases[] = {
        {0s, "1000", "1000"},  {1s, "1000", "1000"},
        {7s, "1000", "1003"},  {10s, "1000", "1005"},
        {11s, "1000", "1005"}, {30s, "1000", "1005"},
        {7s, "12abc", "15"},   {7s, "", "3"},
        {7s, " -20", "-17"},   {4s, "1734567890", "1734567892"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.transit.count()) + "s '" + c.serverTime + "'");
        fsm->resetToZero(false);
        toCheckingPwd();
        relay.manualClock().advance(c.transit);
        fsm->onRecvResponse(loginAnswer(fsm->loginSeq(), 200, kLoginSessionId, c.serverTime));
        relay.runPending();
        EXPECT_EQ(kocore::DataCenter::loginAck().get().server_time, c.stored);
    }
}

TEST_F(LoginFSMTest, SessionIdOfAnotherLengthIsIgnored) {
    kocore::DataCenter::extension().update(
        [](kocore::LoginAckExtension& e) { e.setSessionId(kLoginSessionId); });
    for (const std::string& id : {std::string(), kLoginSessionId + "x", kLoginSessionId.substr(1)}) {
        SCOPED_TRACE(id);
        kotest::CoreLogCapture log;
        fsm->resetToZero(false);
        toCheckingPwd();
        fsm->onRecvResponse(loginAnswer(fsm->loginSeq(), 200, id));
        relay.runPending();
        EXPECT_EQ(kocore::DataCenter::extension().get().sessionidlength, 0);
        const std::string expected =
            "s4: illegal sesion id length=" + std::to_string(id.size()) + ", ignore session id";
        bool found = false;
        for (const auto& line : log.lines()) found = found || line == expected;
        EXPECT_TRUE(found);
    }
}

TEST_F(LoginFSMTest, StaleAnswersChangeNothing) {
    kocore::DataCenter::verifyAck().set({});
    toCheckingId();
    const int verifySeq = fsm->verifySeq();
    fsm->onRecvResponse(verifyAnswer(verifySeq + 1, 200, "VC1"));
    fsm->onRecvResponse(loginAnswer(verifySeq, 200));  // a login answer never matches the verify sequence
    relay.runPending();
    EXPECT_EQ(fsm->currentState(), +LoginState::CheckingID);
    EXPECT_TRUE(fsm->isVerifyTimerArmed());
    EXPECT_EQ(kocore::DataCenter::verifyAck().get().code, "");

    fsm->onRecvResponse(verifyAnswer(verifySeq, 200, "VC1"));
    relay.runPending();
    ASSERT_EQ(fsm->currentState(), +LoginState::CheckingPwd);
    fsm->onRecvResponse(loginAnswer(fsm->loginSeq() - 1, 200));
    relay.runPending();
    EXPECT_EQ(fsm->currentState(), +LoginState::CheckingPwd);
    EXPECT_TRUE(fsm->isLoginTimerArmed());
}

TEST_F(LoginFSMTest, UnansweredCommandsTimeOut) {
    toCheckingId();
    relay.advance(9999ms);
    EXPECT_EQ(fsm->currentState(), +LoginState::CheckingID);
    relay.advance(1ms);
    EXPECT_EQ(fsm->currentState(), +LoginState::LoginFail);
    EXPECT_EQ(fsm->getErrorReason(), static_cast<int>(kocore::KOCORE_LOGIN_VERIFY_TIMEOUT));
    EXPECT_EQ(lastEvent(), +LoginAction::CheckingIDErr);

    fsm->resetToZero(false);
    toCheckingPwd();
    relay.advance(10s);
    EXPECT_EQ(fsm->currentState(), +LoginState::LoginFail);
    EXPECT_EQ(fsm->getErrorReason(), static_cast<int>(kocore::KOCORE_LOGIN_ANSWER_TIMEOUT));
    EXPECT_EQ(lastEvent(), +LoginAction::checkingPwdErr);
}

// A forced return to Zero ends the attempt: neither timer fires afterwards
// and an answer to the abandoned commands no longer matches.
TEST_F(LoginFSMTest, ForcedResetEndsTheAttempt) {
    for (bool notify : {false, true}) {
        SCOPED_TRACE(notify);
        toCheckingPwd();
        const int oldLoginSeq = fsm->loginSeq();
        ASSERT_TRUE(fsm->resetToZero(notify));
        EXPECT_FALSE(fsm->isVerifyTimerArmed());
        EXPECT_FALSE(fsm->isLoginTimerArmed());
        EXPECT_EQ(fsm->lastLogid(), 0);
        relay.advance(30s);
        EXPECT_EQ(fsm->currentState(), +LoginState::Zero);
        EXPECT_EQ(fsm->getErrorReason(), 0);
        fsm->onRecvResponse(loginAnswer(oldLoginSeq, 200));
        relay.runPending();
        EXPECT_EQ(fsm->currentState(), +LoginState::Zero);
    }
}

TEST_F(LoginFSMTest, CancelWhileWaitingForACode) {
    toCheckingId();
    fsm->onRecvResponse(verifyAnswer(fsm->verifySeq(), 200, ""));
    relay.runPending();
    apply(LoginAction::VerifyCodePulled);
    ASSERT_EQ(fsm->currentState(), +LoginState::WaitVerify);
    apply(LoginAction::VerifyCancel);
    EXPECT_EQ(fsm->currentState(), +LoginState::LoginCancel);
    EXPECT_EQ(server.disconnects, 1);
}

TEST_F(LoginFSMTest, CommandsReachTheLogMasked) {
    kocore::DataCenter::loginReq().update([](kocore::LoginREQ& r) { r.ztuss = "ZT-secret"; });
    kocore::DataCenter::verifyReq().update([](kocore::VerifyCodeREQ& v) { v.ztuss = "ZT-secret"; });
    kotest::CoreLogCapture log;
    toCheckingPwd();
    const std::string hash = kocore::LoginCommand::encryptPassword("pw-secret");
    bool loggedLogin = false;
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find(hash), std::string::npos) << line;
        EXPECT_EQ(line.find("ZT-secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("KT-secret"), std::string::npos) << line;
        loggedLogin = loggedLogin || line.find("send login command: login 7.0 R") != std::string::npos;
    }
    EXPECT_TRUE(loggedLogin);
    EXPECT_NE(server.sent[1].text.find(hash), std::string::npos);  // the wire still carries it
}

TEST_F(LoginFSMTest, PrintStateChangeCallsAForcedChangeReset) {
    kotest::CoreLogCapture log;
    fsm->printStateChange(7, -1, 0);
    fsm->printStateChange(5, 12, 8);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "LoginFSM: [LoginSucc] --Reset--> [Zero]\n");
    EXPECT_EQ(lines[1], "LoginFSM: [CheckingPwd] --VerifyErr--> [LoginFail]\n");
}

}  // namespace
