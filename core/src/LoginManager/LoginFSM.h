// LoginFSM: one login attempt over the link: connect, verify command,
// optional verification code, login command, and the end it comes to.
//
//   Zero --cmdLogin--> Connecting --ConnectSucc--> CheckingID --IDPass--> CheckingPwd
//                        |  |                       |   |                      |
//        ConnectFastSucc |  | ConnectFail           |   | NeedVerify           | LoginSucc: LoginSucc
//                        v  v                       |   v                      | PwdErr, VerifyErr,
//               LoginSucc   LoginFail <-------------+ PullVerifyCode           | checkingPwdErr: LoginFail
//                              CheckingIDErr, Reset     | VerifyCodePulled
//                                                       v
//                      LoginCancel <--VerifyCancel-- WaitVerify --VerifyEnter--> CheckingPwd
//
// Thread affinity: the relay thread (events, enter actions, answer handlers,
// timers); no call is safe from elsewhere.
#pragma once

#include "KoCoreTypes.h"
#include "LoginManager/CFSM.h"
#include "LoginManager/LoginTimings.h"
#include "relay/IRelay.h"
#include "relay/RelayTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kocore {

class BaseResponse;
class KoServerManager;
class LoginResponse;
struct LoginACK;

// Scoped: the connect automaton has states and events of the same names.
enum class LoginState : int32_t {
    Zero = 0,
    Connecting = 1,
    CheckingID = 2,
    PullVerifyCode = 3,
    WaitVerify = 4,
    CheckingPwd = 5,
    LoginCancel = 6,
    LoginSucc = 7,
    LoginFail = 8,
    ReCheckingID = 9,
    SelectAccount = 10,
};

enum class LoginAction : int32_t {
    cmdLogin = 0,
    ConnectSucc = 1,
    NeedVerify = 2,
    VerifyCodePulled = 3,
    VerifyEnter = 4,
    IDPass = 5,
    CheckingIDErr = 6,
    ConnectFail = 7,
    VerifyCancel = 8,
    LoginSucc = 9,
    checkingPwdErr = 10,
    PwdErr = 11,
    VerifyErr = 12,
    ConnectFastSucc = 13,
    Reset = 14,  // verify answer 441
};

// +state and +event give the numbers CFSM works with.
constexpr int operator+(LoginState s) {
    return static_cast<int>(s);
}
constexpr int operator+(LoginAction a) {
    return static_cast<int>(a);
}

// Lives on the relay thread: events, enter actions, answer handlers and
// timer completions run there. Only setRelogin/isRelogin may be used from
// another thread. Owned by the login master through a shared pointer.
class LoginFSM : public CFSM, public std::enable_shared_from_this<LoginFSM> {
public:
    using ServerSource = std::function<KoServerManager*()>;

    LoginFSM(IRelay& relay, LoginTimings timings = {}, ServerSource server = {});
    ~LoginFSM() override;

    // Registers the 11 states and 15 transitions and enters Zero.
    bool init();
    ActionError doAction(LoginAction event);
    void postAction(LoginAction event);

    // Forced change to Zero (reset1 when `notify`, else resetWithoutNotify1)
    // that also ends the attempt: both answer timers are cancelled and the
    // sequences, log id and error reason are cleared, so nothing of an
    // abandoned attempt fires or matches later.
    bool resetToZero(bool notify);

    // One parsed packet of the login stage.
    void onRecvResponse(const std::shared_ptr<BaseResponse>& response);
    void onVerifyResponse(const std::shared_ptr<BaseResponse>& response);
    void onLoginResponse(const std::shared_ptr<BaseResponse>& response);
    void onCheckingIdTimeout();
    void onCheckingPwdTimeout();

    // The last answer's status (a KoCoreLoginCode or the server's own), or
    // KOCORE_LOGIN_VERIFY_TIMEOUT / KOCORE_LOGIN_ANSWER_TIMEOUT after a time-out.
    int getErrorReason() const { return m_errorReason; }
    long long lastLogid() const { return m_logid; }
    void lastLogid(const long long& logid) { m_logid = logid; }
    void setRelogin(bool relogin) { m_relogin.store(relogin); }
    bool isRelogin() const { return m_relogin.load(); }
    int32_t verifySeq() const { return m_verifySeq; }
    int32_t loginSeq() const { return m_loginSeq; }
    bool isVerifyTimerArmed() const { return m_verifyTimer.isArmed(); }
    bool isLoginTimerArmed() const { return m_loginTimer.isArmed(); }

    void printStateChange(int from, int event, int to);
    static const char* stateName(int state);
    static const char* actionName(int event);

    bool onEnterZero(const int&);
    bool onLeaveZero(const int&);
    bool onEnterConnecting(const int&);
    bool onLeaveConnecting(const int&);
    bool onEnterCheckingID(const int&);
    bool onLeaveCheckingID(const int&);
    bool onEnterPullVerifyCode(const int&);
    bool onLeavePullVerifyCode(const int&);
    bool onEnterWaitVerify(const int&);
    bool onLeaveWaitVerify(const int&);
    bool onEnterCheckingPwd(const int&);
    bool onLeaveCheckingPwd(const int&);
    bool onEnterLoginCancel(const int&);
    bool onLeaveLoginCancel(const int&);
    bool onEnterLoginSucc(const int&);
    bool onLeaveLoginSucc(const int&);
    bool onEnterLoginFail(const int&);
    bool onLeaveLoginFail(const int&);
    bool onEnterSelectAccount(const int&);
    bool onLeaveSelectAccount(const int&);

private:
    KoServerManager* server() const;
    // The login answer in steps: the record of the answer itself, the session
    // records it updates (extension, login and verify requests), and the event
    // its status leads to.
    LoginACK loginAckOf(const LoginResponse& answer, int32_t status) const;
    void storeLoginSession(const LoginResponse& answer);
    static LoginAction loginActionOf(int32_t status);
    void send(const std::string& text);
    // Seconds since the calendar epoch on the relay's clock.
    int64_t wallSeconds() const;

    IRelay& m_relay;
    LoginTimings m_timings;
    ServerSource m_server;
    int32_t m_errorReason = 0;
    int32_t m_verifySeq = -1;
    int32_t m_loginSeq = -1;
    std::atomic<bool> m_relogin{false};
    long long m_logid = 0;
    RelayTimer m_verifyTimer;
    RelayTimer m_loginTimer;
    // When the last login command was sent (UTC seconds); none before the first.
    std::optional<int64_t> m_loginBeginSec;
};

}  // namespace kocore
