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
#include "session/DataCenter.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"

#include <cstdlib>
#include <cstring>

namespace kocore {

namespace {

using S = LoginState;
using A = LoginAction;

using Transition = FsmTransition<S, A>;

// Registered in this order; every pair not listed is refused. Nothing leads
// into Zero (only the forced change does), ReCheckingID or SelectAccount.
constexpr Transition kLoginTransitions[] = {
    {S::Zero, A::cmdLogin, S::Connecting},
    {S::Connecting, A::ConnectSucc, S::CheckingID},
    {S::Connecting, A::ConnectFastSucc, S::LoginSucc},
    {S::Connecting, A::ConnectFail, S::LoginFail},
    {S::CheckingID, A::NeedVerify, S::PullVerifyCode},
    {S::CheckingID, A::IDPass, S::CheckingPwd},
    {S::CheckingID, A::CheckingIDErr, S::LoginFail},
    {S::PullVerifyCode, A::VerifyCodePulled, S::WaitVerify},
    {S::WaitVerify, A::VerifyCancel, S::LoginCancel},
    {S::WaitVerify, A::VerifyEnter, S::CheckingPwd},
    {S::CheckingPwd, A::LoginSucc, S::LoginSucc},
    {S::CheckingPwd, A::VerifyErr, S::LoginFail},
    {S::CheckingPwd, A::checkingPwdErr, S::LoginFail},
    {S::CheckingID, A::Reset, S::LoginFail},
    {S::CheckingPwd, A::PwdErr, S::LoginFail},
};

constexpr const char* kStateNames[] = {"Zero",       "Connecting",   "CheckingID",   "PullVerifyCode",
                                       "WaitVerify", "CheckingPwd",  "LoginCancel",  "LoginSucc",
                                       "LoginFail",  "ReCheckingID", "SelectAccount"};

constexpr const char* kActionNames[] = {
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
    : CFSM("LoginFSM"),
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
    return state >= 0 && state < static_cast<int>(std::size(kStateNames)) ? kStateNames[state] : "unknown";
}

const char* LoginFSM::actionName(int event) {
    if (event == -1) return "Reset";
    return event >= 0 && event < static_cast<int>(std::size(kActionNames)) ? kActionNames[event] : "unknown";
}

bool LoginFSM::init() {
    static const FsmStateRow<LoginFSM, S> kStates[] = {
        {S::Zero, &LoginFSM::onEnterZero, &LoginFSM::onLeaveZero},
        {S::Connecting, &LoginFSM::onEnterConnecting, &LoginFSM::onLeaveConnecting},
        {S::CheckingID, &LoginFSM::onEnterCheckingID, &LoginFSM::onLeaveCheckingID},
        {S::PullVerifyCode, &LoginFSM::onEnterPullVerifyCode, &LoginFSM::onLeavePullVerifyCode},
        {S::WaitVerify, &LoginFSM::onEnterWaitVerify, &LoginFSM::onLeaveWaitVerify},
        {S::CheckingPwd, &LoginFSM::onEnterCheckingPwd, &LoginFSM::onLeaveCheckingPwd},
        {S::LoginCancel, &LoginFSM::onEnterLoginCancel, &LoginFSM::onLeaveLoginCancel},
        {S::LoginSucc, &LoginFSM::onEnterLoginSucc, &LoginFSM::onLeaveLoginSucc},
        {S::LoginFail, &LoginFSM::onEnterLoginFail, &LoginFSM::onLeaveLoginFail},
        {S::ReCheckingID, &LoginFSM::onEnterCheckingID, &LoginFSM::onLeaveCheckingID},  // same handlers
        {S::SelectAccount, &LoginFSM::onEnterSelectAccount, &LoginFSM::onLeaveSelectAccount},
    };
    registerFsmTables(*this, kStates, kLoginTransitions, &LoginFSM::stateName);
    initFSM(+S::Zero);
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
    onEnterZero(+S::Zero);
    return notify ? reset1(+S::Zero) : resetWithoutNotify1(+S::Zero);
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
    if (!manager || !manager->connect()) postAction(A::ConnectFail);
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

    if (status == 200 && !answer.v_code.empty()) {
        DataCenter::loginReq().update([&](LoginREQ& req) {
            req.v_time = ack.v_time;
            req.v_period = ack.v_period;
            req.v_code = ack.v_code;
            req.v_url = ack.v_url;
            req.lid_type = ack.lid_type;
        });
        DataCenter::verifyReq().update([&](VerifyCodeREQ& req) { req.lid_type = ack.lid_type; });
        postAction(A::IDPass);
    } else if (status == 200) {
        postAction(A::NeedVerify);
    } else if (status == 441) {
        postAction(A::Reset);
    } else {
        postAction(A::CheckingIDErr);
    }
}

void LoginFSM::onLoginResponse(const std::shared_ptr<BaseResponse>& response) {
    const LoginResponse answer(response);
    PrintLogI("\n[%s] [logid=%llu] got login response", GetNowTime1().c_str(),
              static_cast<unsigned long long>(answer.logid()));
    m_loginTimer.cancel();
    const int32_t status = answer.code();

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

    char seed[16] = {};
    if (KoServerManager* manager = server()) manager->getKeySeed(seed);
    std::memcpy(ack.s4seed.data(), seed, sizeof seed);
    DataCenter::loginAck().set(ack);

    m_errorReason = status;
    DataCenter::instance()->setSecondVerifyMode(status == 487);

    switch (status) {
        case 200:
            postAction(A::LoginSucc);
            break;
        case 402:
            postAction(A::PwdErr);
            break;
        case 405:
        case 410:
        case 411:
        case 487:
            postAction(A::VerifyErr);
            break;
        default:
            postAction(A::checkingPwdErr);
            break;
    }
}

// ---- Time-outs ----

void LoginFSM::onCheckingIdTimeout() {
    m_errorReason = kVerifyTimeout;
    postAction(A::CheckingIDErr);
}

void LoginFSM::onCheckingPwdTimeout() {
    m_errorReason = kLoginTimeout;
    postAction(A::checkingPwdErr);
}

}  // namespace kocore
