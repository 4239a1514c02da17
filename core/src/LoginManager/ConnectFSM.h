// ConnectFSM: the outer login automaton: logged out, logging in on the user's
// request, logged in, waiting before a retry, retrying, or offline.
//
//   Unlogin --cmdLogin_Manual--> Logining --LoginSucc--> LoggedIn --ConnectBreak--> RetryCounting
//      |                 (failures: Unlogin; verify time-out: RetryCounting)                 |
//      |                                                                        RetryTimeout |
//      +--cmdLogin_Auto--> RetryLogining <---------------------------------------------------+
//                            | LoginSucc: LoggedIn; LoginFail, ConnectBreak, ServerErr_General: RetryCounting
//
//   LoggedIn, RetryCounting, RetryLogining --NoNetwork--> Offline --HaveNetwork--> RetryLogining
//
// The whole table (41 transitions) is kConnectTransitions in ConnectFSM.cpp.
//
// Thread affinity: the relay thread (events, handlers, the retry timer); no
// call is safe from elsewhere.
#pragma once

#include "LoginManager/CFSM.h"
#include "LoginManager/LoginTimings.h"
#include "relay/IRelay.h"
#include "relay/RelayTimer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace kocore {

class KoServerManager;

// Scoped: the login automaton has states and events of the same names.
enum class ConnectState : int32_t {
    Unlogin = 0,
    LoggedIn = 1,
    Offline = 2,
    Logining = 3,
    RetryCounting = 4,
    RetryLogining = 5,
};

enum class ConnectAction : int32_t {
    cmdLogin_Manual = 0,
    cmdLogin_Auto = 1,
    cmdLogout = 2,
    cmdCancel = 3,
    cmdOffline = 4,
    LoginCancel = 5,
    LoginSucc = 6,
    LoginFail = 7,
    ConnectBreak = 8,
    KickOut = 9,
    RetryTooMuch = 10,
    RetryTimeout = 11,
    ServerErr_General = 12,
    ServerErr_Fatal = 13,
    NoNetwork = 14,
    HaveNetwork = 15,
    Reset = 16,  // raised by nobody; no transition uses it
    SECURITY_VERIFY_TIMEOUT = 18,
};

// +state and +event give the numbers CFSM works with.
constexpr int operator+(ConnectState s) {
    return static_cast<int>(s);
}
constexpr int operator+(ConnectAction a) {
    return static_cast<int>(a);
}

// Lives on the relay thread: events, handlers, the retry timer and posted
// events run there. Only retryCount/setRetryCount may be used from another
// thread. Owned by the login master through a shared pointer.
class ConnectFSM : public CFSM, public std::enable_shared_from_this<ConnectFSM> {
public:
    using ServerSource = std::function<KoServerManager*()>;

    static constexpr int kMaxRetryDelayMs = 10000;
    static constexpr int kNameCount = 19;

    // `server` names the server manager to use at each use (the process's
    // one by default).
    ConnectFSM(IRelay& relay, LoginTimings timings = {}, ServerSource server = {});
    ~ConnectFSM() override;

    // Registers the states and transitions and enters Unlogin with retry count 0.
    bool init();
    ActionError doAction(ConnectAction event);
    // Applies the event on a later turn of the relay.
    void postAction(ConnectAction event);
    void onRetryTimeOut();
    void printStateChange(int from, int event, int to);

    int retryCount() const { return m_retryCount.load(); }
    void setRetryCount(int count) { m_retryCount.store(count); }
    bool isRetryTimerArmed() const { return m_retryTimer.isArmed(); }
    // The length of the last retry wait, ms (for diagnostics and tests).
    int64_t lastRetryWaitMs() const { return m_lastRetryWaitMs; }

    static const char* stateName(int state);
    static const char* actionName(int event);

    bool onEnterUnlogin(const int& previous);
    bool onLeaveUnlogin(const int& event);
    bool onEnterLoggedIn(const int& previous);
    bool onLeaveLoggedIn(const int& event);
    bool onEnterOffline(const int& previous);
    bool onLeaveOffline(const int& event);
    bool onEnterLogining(const int& previous);
    bool onLeaveLogining(const int& event);
    bool onEnterRetryCounting(const int& previous);
    bool onLeaveRetryCounting(const int& event);
    bool onEnterRetryLogining(const int& previous);
    bool onLeaveRetryLogining(const int& event);

private:
    KoServerManager* server() const;

    IRelay& m_relay;
    LoginTimings m_timings;
    ServerSource m_server;
    RelayTimer m_retryTimer;
    std::atomic<int32_t> m_retryCount{0};
    int64_t m_lastRetryWaitMs = 0;
};

}  // namespace kocore
