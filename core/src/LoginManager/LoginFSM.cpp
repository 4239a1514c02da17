// The login automaton: one attempt from connecting to success, failure or
// cancellation. The two commands each wait for their answer on a relay
// timer; answers are matched by sequence number, so an answer of an earlier
// attempt changes nothing. The answers are read into the login data cache,
// and the login answer's server time is corrected by half the transit time
// (at most 5 s). Command texts reach the log only through the secret mask.
#include "LoginManager/LoginFSM.h"

#include "LoginManager/FsmTables.h"

#include "IMNetManager/IMNetManager.h"
#include "IMNetManager/KoServerManager.h"
#include "IMProtocol/xmpp/BaseResponse.h"
#include "IMProtocol/xmpp/LoginCommand.h"
#include "IMProtocol/xmpp/LoginResponse.h"
#include "IMProtocol/xmpp/LoginVerifyCommand.h"
#include "IMProtocol/xmpp/LoginVerifyResponse.h"
#include "LogId.h"
#include "platform/SecretMask.h"
#include "records/DataCenter.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"

#include <cstdlib>
#include <cstring>

namespace kocore {

namespace {

using LS = LoginState;
using LA = LoginAction;

using LoginTransition = FsmTransition<LS, LA>;

// Registered in this order; every pair not listed is refused. Nothing leads
// into Zero (only the forced change does), ReCheckingID or SelectAccount.
constexpr LoginTransition kLoginTransitions[] = {
    {LS::Zero, LA::cmdLogin, LS::Connecting},
    {LS::Connecting, LA::ConnectSucc, LS::CheckingID},
    {LS::Connecting, LA::ConnectFastSucc, LS::LoginSucc},
    {LS::Connecting, LA::ConnectFail, LS::LoginFail},
    {LS::CheckingID, LA::NeedVerify, LS::PullVerifyCode},
    {LS::CheckingID, LA::IDPass, LS::CheckingPwd},
    {LS::CheckingID, LA::CheckingIDErr, LS::LoginFail},
    {LS::PullVerifyCode, LA::VerifyCodePulled, LS::WaitVerify},
    {LS::WaitVerify, LA::VerifyCancel, LS::LoginCancel},
    {LS::WaitVerify, LA::VerifyEnter, LS::CheckingPwd},
    {LS::CheckingPwd, LA::LoginSucc, LS::LoginSucc},
    {LS::CheckingPwd, LA::VerifyErr, LS::LoginFail},
    {LS::CheckingPwd, LA::checkingPwdErr, LS::LoginFail},
    {LS::CheckingID, LA::Reset, LS::LoginFail},
    {LS::CheckingPwd, LA::PwdErr, LS::LoginFail},
};

constexpr const char* kLoginStateNames[] = {"Zero",       "Connecting",   "CheckingID",   "PullVerifyCode",
                                            "WaitVerify", "CheckingPwd",  "LoginCancel",  "LoginSucc",
                                            "LoginFail",  "ReCheckingID", "SelectAccount"};

constexpr const char* kLoginActionNames[] = {
    "cmdLogin",       "ConnectSucc",   "NeedVerify",  "VerifyCodePulled", "VerifyEnter",
    "IDPass",         "CheckingIDErr", "ConnectFail", "VerifyCancel",     "LoginSucc",
    "checkingPwdErr", "PwdErr",        "VerifyErr",   "ConnectFastSucc",  "Reset"};

// The half transit time added to the server's clock: d / 2, or 5 when that
// is above 5 or negative.
int64_t halfTransit(int64_t elapsedSeconds) {
    const int64_t half = elapsedSeconds / 2;
    return half > 5 || half < 0 ? 5 : half;
}

// The text read as an integer the way atoi reads it (leading blanks, a sign,
// digits up to the first non-digit; 0 when there are none), without atoi's
// undefined overflow.
int64_t leadingInteger(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

LoginFSM::LoginFSM(IRelay& relay, LoginTimings timings, ServerSource server)
    : CFSM("LoginFSM", &relay),
      m_relay(relay),
      m_timings(timings),
      m_server(std::move(server)),
      m_verifyTimer(relay),
      m_loginTimer(relay) {}

LoginFSM::~LoginFSM() = default;

KoServerManager* LoginFSM::server() const {
    return m_server ? m_server() : IMNetManager::GetKoServer();
}

const char* LoginFSM::stateName(int state) {
    return state >= 0 && state < static_cast<int>(std::size(kLoginStateNames)) ? kLoginStateNames[state]
                                                                               : "unknown";
}

const char* LoginFSM::actionName(int event) {
    if (event == -1) return "Reset";
    return event >= 0 && event < static_cast<int>(std::size(kLoginActionNames)) ? kLoginActionNames[event]
                                                                                : "unknown";
}

bool LoginFSM::init() {
    static const FsmStateRow<LoginFSM, LS> kStates[] = {
        {LS::Zero, &LoginFSM::onEnterZero, &LoginFSM::onLeaveZero},
        {LS::Connecting, &LoginFSM::onEnterConnecting, &LoginFSM::onLeaveConnecting},
        {LS::CheckingID, &LoginFSM::onEnterCheckingID, &LoginFSM::onLeaveCheckingID},
        {LS::PullVerifyCode, &LoginFSM::onEnterPullVerifyCode, &LoginFSM::onLeavePullVerifyCode},
        {LS::WaitVerify, &LoginFSM::onEnterWaitVerify, &LoginFSM::onLeaveWaitVerify},
        {LS::CheckingPwd, &LoginFSM::onEnterCheckingPwd, &LoginFSM::onLeaveCheckingPwd},
        {LS::LoginCancel, &LoginFSM::onEnterLoginCancel, &LoginFSM::onLeaveLoginCancel},
        {LS::LoginSucc, &LoginFSM::onEnterLoginSucc, &LoginFSM::onLeaveLoginSucc},
        {LS::LoginFail, &LoginFSM::onEnterLoginFail, &LoginFSM::onLeaveLoginFail},
        {LS::ReCheckingID, &LoginFSM::onEnterCheckingID, &LoginFSM::onLeaveCheckingID},  // same handlers
        {LS::SelectAccount, &LoginFSM::onEnterSelectAccount, &LoginFSM::onLeaveSelectAccount},
    };
    registerFsmTables(*this, kStates, kLoginTransitions, &LoginFSM::stateName);
    initFSM(+LS::Zero);
    PrintLogI("\ninit LoginFSM done");
    return true;
}

ActionError LoginFSM::doAction(LoginAction event) {
    return action(+event);
}

void LoginFSM::postAction(LoginAction event) {
    std::weak_ptr<LoginFSM> weak = weak_from_this();
    m_relay.post([weak, event] {
        if (auto self = weak.lock()) self->doAction(event);
    });
}

bool LoginFSM::resetToZero(bool notify) {
    onEnterZero(+LS::Zero);
    return notify ? reset1(+LS::Zero) : resetWithoutNotify1(+LS::Zero);
}

void LoginFSM::printStateChange(int from, int event, int to) {
    PrintLogI("\nLoginFSM: [%s] --%s--> [%s]\n", stateName(from), actionName(event), stateName(to));
}

int64_t LoginFSM::wallSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(m_relay.clock().wallNow().time_since_epoch())
        .count();
}

void LoginFSM::send(const std::string& text) {
    if (KoServerManager* manager = server())
        manager->sendData(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()),
                          MDT_IM_SERVER, m_logid);
}

// ---- Enter and leave actions ----

bool LoginFSM::onEnterZero(const int&) {
    m_verifyTimer.cancel();
    m_loginTimer.cancel();
    m_errorReason = 0;
    m_verifySeq = -1;
    m_loginSeq = -1;
    m_logid = 0;
    PrintLogI("\n[%s] loginfsm.logid reset to 0", GetNowTime1().c_str());
    return true;
}

bool LoginFSM::onEnterConnecting(const int&) {
    KoServerManager* manager = server();
    if (!manager || !manager->connect()) postAction(LA::ConnectFail);
    return true;
}

bool LoginFSM::onEnterCheckingID(const int&) {
    PrintLogI("\n[%s] begin verify command", GetNowTime1().c_str());
    LoginVerifyCommand command;
    const std::string text = command.createCommand();
    m_verifySeq = static_cast<int32_t>(command.seqNum());
    m_logid = logid::next_logid();
    PrintLogI("\n[%s] generated new logid for loginfsm: %llu", GetNowTime1().c_str(),
              static_cast<unsigned long long>(m_logid));
    send(text);
    std::weak_ptr<LoginFSM> weak = weak_from_this();
    m_verifyTimer.arm(m_timings.verifyAnswer, [weak] {
        if (auto self = weak.lock()) self->onCheckingIdTimeout();
    });
    PrintLogI("\n[%s] send verify command: %s, logid: %s", GetNowTime1().c_str(),
              ko::SecretMask::redact(text).c_str(), logid::to_string(m_logid).c_str());
    return true;
}

bool LoginFSM::onEnterCheckingPwd(const int&) {
    PrintLogI("\n[%s] begin login command", GetNowTime1().c_str());
    LoginCommand command;
    command.setRelogin(m_relogin.load());
    const std::string text = command.createCommand();
    const std::string masked = ko::SecretMask::redact(text);
    PrintLogD("login info:%s", masked.c_str());
    m_loginSeq = static_cast<int32_t>(command.seqNum());
    send(text);
    std::weak_ptr<LoginFSM> weak = weak_from_this();
    m_loginTimer.arm(m_timings.loginAnswer, [weak] {
        if (auto self = weak.lock()) self->onCheckingPwdTimeout();
    });
    m_loginBeginSec = wallSeconds();
    PrintLogI("\n[%s] send login command: %s", GetNowTime1().c_str(), masked.c_str());
    return true;
}

bool LoginFSM::onEnterLoginCancel(const int&) {
    if (KoServerManager* manager = server()) manager->disconnect();
    return true;
}

bool LoginFSM::onEnterLoginSucc(const int&) {
    m_errorReason = 0;
    return true;
}

bool LoginFSM::onEnterLoginFail(const int&) {
    if (KoServerManager* manager = server()) manager->disconnect();
    return true;
}

bool LoginFSM::onLeaveZero(const int&) {
    return true;
}
bool LoginFSM::onLeaveConnecting(const int&) {
    return true;
}
bool LoginFSM::onLeaveCheckingID(const int&) {
    return true;
}
bool LoginFSM::onEnterPullVerifyCode(const int&) {
    return true;
}
bool LoginFSM::onLeavePullVerifyCode(const int&) {
    return true;
}
bool LoginFSM::onEnterWaitVerify(const int&) {
    return true;
}
bool LoginFSM::onLeaveWaitVerify(const int&) {
    return true;
}
bool LoginFSM::onLeaveCheckingPwd(const int&) {
    return true;
}
bool LoginFSM::onLeaveLoginCancel(const int&) {
    return true;
}
bool LoginFSM::onLeaveLoginSucc(const int&) {
    return true;
}
bool LoginFSM::onLeaveLoginFail(const int&) {
    return true;
}
bool LoginFSM::onEnterSelectAccount(const int&) {
    return true;
}
bool LoginFSM::onLeaveSelectAccount(const int&) {
    return true;
}

// ---- Answers ----

void LoginFSM::onRecvResponse(const std::shared_ptr<BaseResponse>& response) {
    if (!response) return;
    if (response->method() == "login") {
        if (response->seqNum() == m_loginSeq) onLoginResponse(response);
    } else if (response->method() == "verify") {
        if (response->seqNum() == m_verifySeq) onVerifyResponse(response);
    } else {
        PrintLogI("\nLoginFSM::onRecvResponse:  lost response");
    }
}

void LoginFSM::onVerifyResponse(const std::shared_ptr<BaseResponse>& response) {
    PrintLogI("\n[%s] got verify response", GetNowTime1().c_str());
    m_verifyTimer.cancel();
    const LoginVerifyResponse answer(response);
    const int32_t status = answer.code();

    VerifyCodeACK ack;
    ack.type = response->getHeadValue("type");
    ack.code = std::to_string(status);
    ack.v_time = answer.v_time;
    ack.v_period = answer.v_period;
    ack.v_code = answer.v_code;
    ack.v_url = answer.v_url;
    ack.lid_type = response->getHeadValue("lid_type");
    DataCenter::verifyAck().set(ack);
    m_errorReason = status;

    const bool ok = status == static_cast<int32_t>(KOCORE_LOGIN_OK);
    if (ok && !answer.v_code.empty()) {
        DataCenter::loginReq().update([&](LoginREQ& req) {
            req.v_time = ack.v_time;
            req.v_period = ack.v_period;
            req.v_code = ack.v_code;
            req.v_url = ack.v_url;
            req.lid_type = ack.lid_type;
        });
        DataCenter::verifyReq().update([&](VerifyCodeREQ& req) { req.lid_type = ack.lid_type; });
        postAction(LA::IDPass);
    } else if (ok) {
        postAction(LA::NeedVerify);
    } else if (status == static_cast<int32_t>(KOCORE_LOGIN_ACCOUNT_CONFLICT)) {
        postAction(LA::Reset);
    } else {
        postAction(LA::CheckingIDErr);
    }
}

void LoginFSM::onLoginResponse(const std::shared_ptr<BaseResponse>& response) {
    const LoginResponse answer(response);
    PrintLogI("\n[%s] [logid=%llu] got login response", GetNowTime1().c_str(),
              static_cast<unsigned long long>(answer.logid()));
    m_loginTimer.cancel();
    const int32_t status = answer.code();

    LoginACK ack = loginAckOf(answer, status);
    storeLoginSession(answer);

    char seed[16] = {};
    if (KoServerManager* manager = server()) manager->getKeySeed(seed);
    std::memcpy(ack.s4seed.data(), seed, sizeof seed);
    DataCenter::loginAck().set(ack);

    m_errorReason = status;
    DataCenter::instance()->setSecondVerifyMode(status == static_cast<int32_t>(KOCORE_LOGIN_SECOND_VERIFY));
    postAction(loginActionOf(status));
}

LoginACK LoginFSM::loginAckOf(const LoginResponse& answer, int32_t status) const {
    const int64_t elapsed = m_loginBeginSec ? wallSeconds() - *m_loginBeginSec : 0;
    LoginACK ack = DataCenter::loginAck().get();
    ack.ack_code = std::to_string(status);
    ack.imid = answer.imid;
    ack.server_time = std::to_string(leadingInteger(answer.server_time) + halfTransit(elapsed));
    ack.logid = answer.logid();
    ack.first_use = answer.firstuse;
    ack.visible_ip = answer.visible_ip;
    ack.zantoer = answer.zantoer;
    ack.zantoer_info = answer.zantoer_info;
    return ack;
}

void LoginFSM::storeLoginSession(const LoginResponse& answer) {
    // The login request's ztuss, when it brought one, wins over the answer's.
    LoginREQ req = DataCenter::loginReq().get();
    std::string requestZtuss;
    if (!req.ztuss.empty() &&
        req.ztuss != std::string(req.secondPlatformData() ? req.secondPlatformData() : "")) {
        requestZtuss = req.ztuss;
    }

    PrintLogD("\nLoginResponse session id: %s", std::string(ko::SecretMask::kMasked).c_str());
    const bool sessionOk = DataCenter::extension().update([&](LoginAckExtension& ext) {
        ext.ztuss = answer.ztuss;
        ext.ptoken = answer.ptoken;
        ext.stoken = answer.stoken;
        ext.kouss = answer.kouss;
        ext.acc_token = answer.acc_token;
        if (!answer.account.empty()) ext.account = answer.account;
        if (!requestZtuss.empty()) ext.ztuss = requestZtuss;
        ext.hint_url = answer.hint_url;
        ext.fail_hint = answer.fail_hint;
        ext.need_real_name = answer.need_real_name;
        if (answer.sessionid.size() == static_cast<std::size_t>(LoginAckExtension::kSessionIdChars))
            return ext.setSessionId(answer.sessionid);
        // Another length is ignored: the old bytes stay, but without a length
        // no fast login is tried with them.
        ext.sessionidlength = 0;
        return false;
    });
    if (!sessionOk)
        PrintLogI("\ns4: illegal sesion id length=%d, ignore session id",
                  static_cast<int>(answer.sessionid.size()));

    DataCenter::loginReq().update([&](LoginREQ& r) {
        r.kouss = answer.kouss;
        r.ko_token.clear();
        if (!answer.account.empty()) r.account = answer.account;
        if (!requestZtuss.empty())
            r.setSecondPlatformData(requestZtuss.data(), static_cast<int32_t>(requestZtuss.size()));
    });
    DataCenter::verifyReq().update([&](VerifyCodeREQ& v) {
        if (!answer.account.empty()) v.lid = answer.account;
        if (!requestZtuss.empty()) v.ztuss = requestZtuss;
    });
}

LoginAction LoginFSM::loginActionOf(int32_t status) {
    switch (status) {
        case KOCORE_LOGIN_OK:
            return LA::LoginSucc;
        case KOCORE_LOGIN_SERVER_402:
            return LA::PwdErr;
        case KOCORE_LOGIN_VERIFY_CODE_405:
        case KOCORE_LOGIN_VERIFY_CODE_410:
        case KOCORE_LOGIN_VERIFY_CODE_411:
        case KOCORE_LOGIN_SECOND_VERIFY:
            return LA::VerifyErr;
        default:
            return LA::checkingPwdErr;
    }
}

// ---- Time-outs ----

void LoginFSM::onCheckingIdTimeout() {
    m_errorReason = static_cast<int32_t>(KOCORE_LOGIN_VERIFY_TIMEOUT);
    postAction(LA::CheckingIDErr);
}

void LoginFSM::onCheckingPwdTimeout() {
    m_errorReason = static_cast<int32_t>(KOCORE_LOGIN_ANSWER_TIMEOUT);
    postAction(LA::checkingPwdErr);
}

}  // namespace kocore
