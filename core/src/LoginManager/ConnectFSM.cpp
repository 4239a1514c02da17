// The connect automaton. Its own work is small: the randomised, growing wait
// before each automatic retry (or giving up when the configured interval is
// negative), and dropping the link when LoggedIn is left, after a logout
// command when the user ended a normal session. Every event it raises for
// itself is posted to the relay and applied on a later turn.
#include "LoginManager/ConnectFSM.h"

#include "LoginManager/FsmTables.h"

#include "IMNetManager/IMNetManager.h"
#include "IMNetManager/KoServerManager.h"
#include "IMProtocol/xmpp/LogoutCommand.h"
#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreLog.h"

#include <algorithm>
#include <random>

namespace kocore {

namespace {

using S = ConnectState;
using A = ConnectAction;

using Transition = FsmTransition<S, A>;

// Registered in this order; every pair not listed is refused.
constexpr Transition kConnectTransitions[] = {
    {S::Unlogin, A::cmdLogin_Manual, S::Logining},
    {S::Unlogin, A::cmdLogin_Auto, S::RetryLogining},
    {S::LoggedIn, A::cmdLogout, S::Unlogin},
    {S::LoggedIn, A::cmdOffline, S::Offline},
    {S::LoggedIn, A::KickOut, S::Unlogin},
    {S::LoggedIn, A::ConnectBreak, S::RetryCounting},
    {S::LoggedIn, A::NoNetwork, S::Offline},
    {S::Offline, A::cmdLogout, S::Unlogin},
    {S::Offline, A::cmdLogin_Manual, S::RetryLogining},
    {S::Offline, A::cmdLogin_Auto, S::RetryLogining},
    {S::Offline, A::HaveNetwork, S::RetryLogining},
    {S::Logining, A::LoginCancel, S::Unlogin},
    {S::Logining, A::cmdCancel, S::Unlogin},
    {S::Logining, A::LoginFail, S::Unlogin},
    {S::Logining, A::cmdLogout, S::Unlogin},
    {S::Logining, A::LoginSucc, S::LoggedIn},
    {S::Logining, A::ConnectBreak, S::Unlogin},
    {S::Logining, A::ServerErr_General, S::Unlogin},
    {S::Logining, A::ServerErr_Fatal, S::Unlogin},
    {S::Logining, A::SECURITY_VERIFY_TIMEOUT, S::RetryCounting},
    {S::Logining, A::NoNetwork, S::Unlogin},
    {S::Logining, A::KickOut, S::Unlogin},
    {S::RetryCounting, A::cmdLogout, S::Unlogin},
    {S::RetryCounting, A::cmdCancel, S::Offline},
    {S::RetryCounting, A::RetryTooMuch, S::Offline},
    {S::RetryCounting, A::cmdLogin_Auto, S::RetryLogining},
    {S::RetryCounting, A::cmdLogin_Manual, S::RetryLogining},
    {S::RetryCounting, A::RetryTimeout, S::RetryLogining},
    {S::RetryCounting, A::HaveNetwork, S::RetryLogining},
    {S::RetryCounting, A::NoNetwork, S::Offline},
    {S::RetryLogining, A::LoginCancel, S::Offline},
    {S::RetryLogining, A::cmdCancel, S::Offline},
    {S::RetryLogining, A::LoginFail, S::RetryCounting},
    {S::RetryLogining, A::cmdLogout, S::Unlogin},
    {S::RetryLogining, A::LoginSucc, S::LoggedIn},
    {S::RetryLogining, A::ConnectBreak, S::RetryCounting},
    {S::RetryLogining, A::ServerErr_General, S::RetryCounting},
    {S::RetryLogining, A::ServerErr_Fatal, S::Unlogin},
    {S::RetryLogining, A::SECURITY_VERIFY_TIMEOUT, S::RetryCounting},
    {S::RetryLogining, A::NoNetwork, S::Offline},
    {S::RetryLogining, A::KickOut, S::Unlogin},
};

constexpr const char* kStateNames[] = {"Unlogin",  "LoggedIn",      "Offline",
                                       "Logining", "RetryCounting", "RetryLogining"};

// Entry 17 names no event: it is what event -1 (a forced change) prints as.
constexpr const char* kActionNames[ConnectFSM::kNameCount] = {"cmdLogin_Manual",
                                                              "cmdLogin_Auto",
                                                              "cmdLogout",
                                                              "cmdCancel",
                                                              "cmdOffline",
                                                              "LoginCancel",
                                                              "LoginSucc",
                                                              "LoginFail",
                                                              "ConnectBreak",
                                                              "KickOut",
                                                              "RetryTooMuch",
                                                              "RetryTimeout",
                                                              "ServerErr_General",
                                                              "ServerErr_Fatal",
                                                              "NoNetwork",
                                                              "HaveNetwork",
                                                              "Reset",
                                                              "unknown",
                                                              "SECURITY_VERIFY_TIMEOUT"};
constexpr int kUnknownEventName = 17;

}  // namespace

ConnectFSM::ConnectFSM(IRelay& relay, LoginTimings timings, ServerSource server)
    : CFSM("ConnectFSM", &relay),
      m_relay(relay),
      m_timings(timings),
      m_server(std::move(server)),
      m_retryTimer(relay) {}

ConnectFSM::~ConnectFSM() = default;

KoServerManager* ConnectFSM::server() const {
    return m_server ? m_server() : IMNetManager::GetKoServer();
}

const char* ConnectFSM::stateName(int state) {
    return state >= 0 && state < static_cast<int>(std::size(kStateNames)) ? kStateNames[state] : "unknown";
}

const char* ConnectFSM::actionName(int event) {
    if (event == -1) return kActionNames[kUnknownEventName];
    return event >= 0 && event < kNameCount && event != kUnknownEventName ? kActionNames[event] : "unknown";
}

bool ConnectFSM::init() {
    static const FsmStateRow<ConnectFSM, S> kStates[] = {
        {S::Unlogin, &ConnectFSM::onEnterUnlogin, &ConnectFSM::onLeaveUnlogin},
        {S::LoggedIn, &ConnectFSM::onEnterLoggedIn, &ConnectFSM::onLeaveLoggedIn},
        {S::Offline, &ConnectFSM::onEnterOffline, &ConnectFSM::onLeaveOffline},
        {S::Logining, &ConnectFSM::onEnterLogining, &ConnectFSM::onLeaveLogining},
        {S::RetryCounting, &ConnectFSM::onEnterRetryCounting, &ConnectFSM::onLeaveRetryCounting},
        {S::RetryLogining, &ConnectFSM::onEnterRetryLogining, &ConnectFSM::onLeaveRetryLogining},
    };
    registerFsmTables(*this, kStates, kConnectTransitions, &ConnectFSM::stateName);
    m_retryCount.store(0);
    initFSM(+S::Unlogin);
    PrintLogI("\ninit ConnectFSM done\n");
    return true;
}

ActionError ConnectFSM::doAction(ConnectAction event) {
    return action(+event);
}

void ConnectFSM::postAction(ConnectAction event) {
    std::weak_ptr<ConnectFSM> weak = weak_from_this();
    m_relay.post([weak, event] {
        if (auto self = weak.lock()) self->doAction(event);
    });
}

void ConnectFSM::printStateChange(int from, int event, int to) {
    PrintLogI("\nConnectFSM: [%s] --%s--> [%s]\n", stateName(from), actionName(event), stateName(to));
}

bool ConnectFSM::onEnterUnlogin(const int&) {
    return true;
}
bool ConnectFSM::onLeaveUnlogin(const int&) {
    return true;
}
bool ConnectFSM::onEnterLoggedIn(const int&) {
    return true;
}
bool ConnectFSM::onEnterOffline(const int&) {
    return true;
}
bool ConnectFSM::onLeaveOffline(const int&) {
    return true;
}
bool ConnectFSM::onEnterLogining(const int&) {
    return true;
}
bool ConnectFSM::onLeaveLogining(const int&) {
    return true;
}
bool ConnectFSM::onEnterRetryLogining(const int&) {
    return true;
}
bool ConnectFSM::onLeaveRetryLogining(const int&) {
    return true;
}

bool ConnectFSM::onLeaveLoggedIn(const int& event) {
    const int32_t target = DataCenter::loginReq().read([](const LoginREQ& r) { return r.targetserver; });
    KoServerManager* manager = server();
    if (target == 0 && (event == +A::cmdOffline || event == +A::cmdLogout)) {
        LogoutCommand logout;
        const std::string text = logout.createCommand();
        DataCenter::extension().update([](LoginAckExtension& ext) { ext.ClearSession(); });
        if (manager)
            manager->sendData(reinterpret_cast<const unsigned char*>(text.data()),
                              static_cast<int>(text.size()), MDT_IM_SERVER_SUB2);
    }
    if (manager) manager->disconnect();
    return true;
}

bool ConnectFSM::onEnterRetryCounting(const int& previous) {
    if (previous == +S::RetryLogining)
        m_retryCount.fetch_add(1);
    else
        m_retryCount.store(1);

    const int seconds = KoCoreConfig::instance()->reloginInterval(m_retryCount.load() - 1);
    if (seconds < 0) {
        PrintLogI("\nretry too much");
        postAction(A::RetryTooMuch);
        return true;
    }

    const int cap =
        static_cast<int>(std::min<unsigned>(KoCoreConfig::instance()->retryMaxDelay(), kMaxRetryDelayMs));
    int random = 0;
    // With no random range configured the wait is exactly the interval.
    if (cap > 0) {
        const auto wall = m_relay.clock().wallNow().time_since_epoch();
        const auto seed = m_timings.retrySeed.value_or(
            static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(wall).count()));
        std::mt19937 generator(seed);
        random = std::uniform_int_distribution<int>(1, cap)(generator);
    }
    const int64_t wait = random + static_cast<int64_t>(m_timings.retrySecond.count()) * seconds;
    m_lastRetryWaitMs = wait;
    PrintLogI("\nretry countingdown, begin timer, interval: %d", static_cast<int>(wait));

    std::weak_ptr<ConnectFSM> weak = weak_from_this();
    m_retryTimer.arm(std::chrono::milliseconds(wait), [weak] {
        if (auto self = weak.lock()) self->onRetryTimeOut();
    });
    return true;
}

bool ConnectFSM::onLeaveRetryCounting(const int&) {
    m_retryTimer.cancel();
    return true;
}

void ConnectFSM::onRetryTimeOut() {
    postAction(A::RetryTimeout);
}

}  // namespace kocore
