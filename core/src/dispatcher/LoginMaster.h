// LoginMaster: the core's login controller. It owns the connect and login
// automata, turns the session's commands, the link's events and the packets
// of the login stage into their events, watches every state change of both,
// and reports login states to the application.
//
// Thread affinity: the relay thread; the entry points are safe from any thread,
// as they only copy and post.
#pragma once

#include "KoCoreCallbacks.h"
#include "KoCoreTypes.h"
#include "LoginManager/ConnectFSM.h"
#include "LoginManager/FsmStateObserver.h"
#include "LoginManager/LoginFSM.h"
#include "LoginManager/LoginTimings.h"
#include "records/LoginREQ.h"
#include "relay/IRelay.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace kocore {

class KoServerManager;

// Must be held by a shared pointer: posted work keeps it alive while it runs.
// The entry points (login, logout, ..., onNetworkEvent, onNetworkData) may be
// called from any thread; they only copy and post. Everything else (both
// automata, their observers, every ILoginCallback report) runs on the relay.
class LoginMaster : public std::enable_shared_from_this<LoginMaster> {
public:
    using ServerSource = std::function<KoServerManager*()>;

    // Kinds of onNetworkEvent.
    enum NetworkEvent : int {
        kSocketConnected = 1,
        kSocketDisconnected = 2,
        kHeartbeatTimeOut = 3,
        kSocketConnectFailed = 4,
        kLogin2XConnected = 5,
        kLogin2XFailed = 6,
        kNoNetwork = 7,
        kHaveNetwork = 17,
    };

    // Results of onNetworkData.
    enum DataResult : uint32_t { kConsumed = 0, kNotLoginStage = 1, kUserKeysStored = 2 };

    // One login request in flight.
    struct LoginInfoEx {
        LoginREQ request;
        ILoginCallback* callback = nullptr;  // null for a second-platform login
        bool automatic = false;
    };

    explicit LoginMaster(IRelay& relay, LoginTimings timings = {}, ServerSource server = {});
    ~LoginMaster();
    LoginMaster(const LoginMaster&) = delete;
    LoginMaster& operator=(const LoginMaster&) = delete;

    bool init();

    // ---- Entry points (any thread) ----
    bool login(const _LoginInfo_T* info, ILoginCallback* callback);
    bool login2X(const char* data, int len);
    bool loginToPublicAccount(const char* token, int len, long long logid);
    bool logout();
    bool offline();
    bool cancel();
    void set_callback(ILoginCallback* callback);
    void networkChanged(_NetworkChange_T change);
    void onNetworkEvent(int kind, int arg);
    uint32_t onNetworkData(const unsigned char* data, unsigned int len, long long logid);
    // The same for a packet already parsed on arrival (null: it did not parse).
    uint32_t onNetworkPacket(const std::shared_ptr<BaseResponse>& response, long long logid);
    bool isLoggedIn() const;
    int getLoginStatus() const;
    bool isLoginFsmActive() const;
    void dumpSelf();

    // ---- Relay thread ----
    bool doLoginToPublicAccount(const std::shared_ptr<std::vector<char>>& token, long long logid);
    bool doLogin2X(const char* data, int len);
    void loginWithInfo(const std::shared_ptr<LoginInfoEx>& info);
    void saveLoginInfo(const std::shared_ptr<LoginInfoEx>& info);
    void doAction(CFSM* fsm, int event, void* data = nullptr);

    // Post the event or the named forced change to the relay.
    void asyncAction(CFSM* fsm, int event, void* data = nullptr);
    void asyncReset(CFSM* fsm, int state);
    void asyncReset1(CFSM* fsm, int state);
    void asyncResetWithoutNotify(CFSM* fsm, int state);
    void asyncResetWithoutNotify1(CFSM* fsm, int state);

    void onLoginStateChange(int previous, int event);
    void onConnectStateChange(int previous, int event);
    void onLoginFailed(int previous, int event);
    void onStateUnlogin(int previous, int event);
    uint32_t onStateRetryCounting(int previous, int event);
    void onStateOffline(int previous, int event);

    void notify(_LoginState_T state, unsigned int code, const _LoginResult_T* result);
    void notifyThroughNotifyCB(_LoginState_T state, unsigned int code, const _LoginResult_T* result);
    void notifyWithResult(_LoginState_T state, unsigned int code);
    void notifyWithVcode(_LoginState_T state, unsigned int code);
    void notifyWithKickout(_LoginState_T state, unsigned int code);
    void notifyWithConflict(_LoginState_T state, unsigned int code);

    static void printLoginInfo(const _LoginInfo_T& info);
    static void printLoginResult(_LoginState_T state, unsigned int code, const _LoginResult_T* result,
                                 long long logid);

    // For tests and diagnostics.
    LoginFSM* loginFsm() const { return m_loginFsm.get(); }
    ConnectFSM* connectFsm() const { return m_connectFsm.get(); }
    uint32_t resultCode() const { return m_resultCode.load(); }
    bool hasSavedLogin() const;

private:
    class ResultRecord;

    void post(std::function<void(LoginMaster&)> work);
    void startLoginAttempt(bool retrying);
    void setSavedLogin(std::shared_ptr<LoginInfoEx> info);
    std::shared_ptr<LoginInfoEx> savedLogin() const;
    void callStateCallback(const char* line, _LoginState_T state, unsigned int code,
                           const _LoginResult_T* result);

    IRelay& m_relay;
    LoginTimings m_timings;
    ServerSource m_server;
    std::shared_ptr<LoginFSM> m_loginFsm;
    std::shared_ptr<ConnectFSM> m_connectFsm;
    std::unique_ptr<FsmStateObserver> m_loginObserver;
    std::unique_ptr<FsmStateObserver> m_connectObserver;

    // Recursive: the state callback may set another callback from inside.
    mutable std::recursive_mutex m_callbackLock;
    ILoginCallback* m_stateCallback = nullptr;  // guarded by m_callbackLock

    ILoginCallback* m_pendingCallback = nullptr;  // relay only
    bool m_savedAuto = false;                     // relay only

    std::atomic<uint32_t> m_resultCode{KOCORE_LOGIN_OK};  // a KoCoreLoginCode or a server's status
    std::atomic<int32_t> m_connectState{+ConnectState::Unlogin};
    std::atomic<bool> m_auto{false};

    mutable std::mutex m_savedLoginLock;
    std::shared_ptr<LoginInfoEx> m_savedLogin;  // guarded by m_savedLoginLock
};

}  // namespace kocore
