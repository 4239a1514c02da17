// The login master: the glue between the session, the link and the two login
// automata.
//
// Entry points build and copy on the caller's thread and post the work to
// the relay; the automata, their observers and every report run there, one
// item at a time. Values written from other threads (the automatic flags,
// the result code of a second-platform login, the connect state copy, the
// saved login) are atomics or sit behind a lock; the login data cache locks
// each of its records.
//
// Reports: the first report of a login other than LS_LOGGING/LS_RETRYING
// goes to that login's callback, which is then used up; every other report
// goes to the state callback, called under the callback lock. The reports
// and the log lines of requests and results are in LoginMasterReports.cpp.
#include "dispatcher/LoginMaster.h"

#include "IMNetManager/IMNetManager.h"
#include "IMNetManager/KoServerManager.h"
#include "IMProtocol/xmpp/BaseResponse.h"
#include "IMProtocol/xmpp/UserQueryResponse.h"
#include "platform/SecretMask.h"
#include "records/DataCenter.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"
#include "util/UserKeyCodec.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace kocore {

namespace {

using CS = ConnectState;
using CA = ConnectAction;
using LS = LoginState;
using LA = LoginAction;

constexpr int kLoginObservedStates = 10;   // states 0-9 (every one but SelectAccount)
constexpr int kConnectObservedStates = 6;  // states 0-5
constexpr int kHighestReportedEvent = 15;

std::string textOf(const char* text) {
    return text ? std::string(text) : std::string();
}

// The code a broken link is reported with: the code the link closed with, or
// the connection-failure code where none came with the event (a heartbeat
// time-out) or where it would read as success.
uint32_t breakCode(int linkCode) {
    if (linkCode == 0 || linkCode == static_cast<int>(KOCORE_LOGIN_OK)) return KOCORE_LOGIN_CONNECTION_FAILED;
    return static_cast<uint32_t>(linkCode);
}

}  // namespace

LoginMaster::LoginMaster(IRelay& relay, LoginTimings timings, ServerSource server)
    : m_relay(relay), m_timings(timings), m_server(std::move(server)) {}

LoginMaster::~LoginMaster() {
    if (m_connectFsm && m_connectObserver) {
        for (int s = 0; s < kConnectObservedStates; ++s) {
            m_connectFsm->detachEnterObserver(s, m_connectObserver.get());
            m_connectFsm->detachLeaveObserver(s, m_connectObserver.get());
        }
    }
    if (m_loginFsm && m_loginObserver) {
        for (int s = 0; s < kLoginObservedStates; ++s) {
            m_loginFsm->detachEnterObserver(s, m_loginObserver.get());
            m_loginFsm->detachLeaveObserver(s, m_loginObserver.get());
        }
    }
}

bool LoginMaster::init() {
    if (!m_loginObserver)
        m_loginObserver =
            std::make_unique<FsmStateObserver>([this](int p, int e) { onLoginStateChange(p, e); });
    if (!m_connectObserver)
        m_connectObserver =
            std::make_unique<FsmStateObserver>([this](int p, int e) { onConnectStateChange(p, e); });
    if (!m_loginObserver || !m_connectObserver) return false;

    m_loginFsm = std::make_shared<LoginFSM>(m_relay, m_timings, m_server);
    if (!m_loginFsm) return false;
    m_loginFsm->init();
    for (int s = 0; s < kLoginObservedStates; ++s) {
        m_loginFsm->attachEnterObserver(s, m_loginObserver.get());
        m_loginFsm->attachLeaveObserver(s, m_loginObserver.get());
    }

    m_connectFsm = std::make_shared<ConnectFSM>(m_relay, m_timings, m_server);
    if (!m_connectFsm) return false;
    m_connectFsm->init();
    for (int s = 0; s < kConnectObservedStates; ++s) {
        m_connectFsm->attachEnterObserver(s, m_connectObserver.get());
        m_connectFsm->attachLeaveObserver(s, m_connectObserver.get());
    }
    return true;
}

void LoginMaster::post(std::function<void(LoginMaster&)> work) {
    std::weak_ptr<LoginMaster> weak = weak_from_this();
    assert(!weak.expired() && "LoginMaster must be held by a shared_ptr");
    m_relay.post([weak, work = std::move(work)] {
        if (auto self = weak.lock()) work(*self);
    });
}

// ---- Entry points ----

bool LoginMaster::login(const _LoginInfo_T* info, ILoginCallback* callback) {
    if (!info) return false;
    printLoginInfo(*info);

    auto ex = std::make_shared<LoginInfoEx>();
    ex->callback = callback;
    ex->automatic = info->auto_login != 0;
    m_auto.store(ex->automatic);
    if (m_loginFsm) m_loginFsm->setRelogin(ex->automatic);

    KoCoreConfig* config = KoCoreConfig::instance();
    LoginREQ& r = ex->request;
    r.targetserver = 0;
    r.account = textOf(info->account);
    r.password = textOf(info->password);
    r.new_username = textOf(info->newUserName);
    r.appid = textOf(info->appid);
    r.bind_device_id = textOf(info->bind_device_id);
    r.device = textOf(info->device);
    r.backup_ip = textOf(info->backup_ip);
    r.kickout = ex->automatic ? "false" : "true";
    r.imversion = config->getString("client.imversion", "");
    r.client_type = config->getString("client.client_type", "");
    r.pc_code = config->getString("client.pc_code", "");
    r.platform = config->getString("client.platform", "");
    r.redirect_times = config->getString("redirect_times", "");
    r.priority = "20";
    r.lid_type = "0";
    if (const _LoginInfoExt_T* ext = info->ext) {
        r.sign_hash = ext->sign_hash;
        if (ext->lidtype && *ext->lidtype) r.lid_type = ext->lidtype;
        r.ztuss = textOf(ext->ztuss);
        r.ptoken = textOf(ext->ptoken);
        r.stoken = textOf(ext->stoken);
        r.uid = textOf(ext->uid);
        r.is_dpass = textOf(ext->is_dpass);
        r.type = textOf(ext->type);
        r.ko_token = textOf(ext->ko_token);
        r.kouss = textOf(ext->kouss);
        r.device_id_type = textOf(ext->device_id_type);
        r.device_id = textOf(ext->device_id);
        r.is_real_name = textOf(ext->is_real_name);
        r.pc_code = textOf(ext->pc_code);
        if (ext->is_ipad && *ext->is_ipad)
            r.is_ipad = static_cast<int32_t>(std::strtoul(ext->is_ipad, nullptr, 0));
    }
    if (const _VerifyCode_T* v = info->v_code) {
        r.v_url = textOf(v->v_url);
        r.v_time = textOf(v->v_time);
        r.v_period = textOf(v->v_period);
        r.v_code = textOf(v->v_code);
    }

    DataCenter* cache = DataCenter::instance();
    if (!info->ext) {
        cache->setCacheHostName("");
    } else if (info->ext->cache_ip && *info->ext->cache_ip) {
        cache->setCacheHostName(info->ext->cache_ip);
        cache->setCachePort(info->ext->cache_port);
    }

    setSavedLogin(ex);
    post([ex](LoginMaster& m) { m.loginWithInfo(ex); });
    return true;
}

bool LoginMaster::login2X(const char* data, int len) {
    auto ex = std::make_shared<LoginInfoEx>();
    ex->automatic = true;
    ex->request.targetserver = 1;
    ex->request.setSecondPlatformData(data, data ? len : 0);
    post([ex](LoginMaster& m) { m.loginWithInfo(ex); });
    return true;
}

bool LoginMaster::loginToPublicAccount(const char* token, int len, long long logid) {
    auto copy = std::make_shared<std::vector<char>>(static_cast<std::size_t>(std::max(len, 0)) + 1, '\0');
    if (token && len > 0) std::memcpy(copy->data(), token, static_cast<std::size_t>(len));
    post([copy, logid](LoginMaster& m) { m.doLoginToPublicAccount(copy, logid); });
    return true;
}

bool LoginMaster::doLoginToPublicAccount(const std::shared_ptr<std::vector<char>>& token, long long logid) {
    KoServerManager* manager = m_server ? m_server() : IMNetManager::GetKoServer();
    if (manager) manager->login_to_public_account(token->data(), static_cast<int>(token->size() - 1), logid);
    return true;
}

bool LoginMaster::doLogin2X(const char* data, int len) {
    KoServerManager* manager = m_server ? m_server() : IMNetManager::GetKoServer();
    if (manager) manager->login_to_x(data, len);
    return true;
}

bool LoginMaster::logout() {
    asyncAction(m_connectFsm.get(), +CA::cmdLogout);
    return true;
}

bool LoginMaster::offline() {
    asyncAction(m_connectFsm.get(), +CA::cmdOffline);
    return true;
}

bool LoginMaster::cancel() {
    if (isLoginFsmActive())
        asyncAction(m_loginFsm.get(), +LA::VerifyCancel);
    else
        asyncAction(m_connectFsm.get(), +CA::cmdCancel);
    return true;
}

void LoginMaster::set_callback(ILoginCallback* callback) {
    std::lock_guard lock(m_callbackLock);
    m_stateCallback = callback;
}

void LoginMaster::networkChanged(_NetworkChange_T change) {
    switch (change) {
        case NETWORK_DISCONNECTED:
            PrintLogI("\nnetwork disconnected, current connect status: %d", m_connectState.load());
            onNetworkEvent(kNoNetwork, 0);
            break;
        case NETWORK_CONNECTED:
            PrintLogI("\nnetwork connected, current connect status: %d", m_connectState.load());
            if (m_connectFsm) m_connectFsm->setRetryCount(0);
            onNetworkEvent(kHaveNetwork, 0);
            break;
        default:
            PrintLogI("\nnetwork status unknown");
            break;
    }
}

void LoginMaster::onNetworkEvent(int kind, int arg) {
    switch (kind) {
        case kSocketConnected:
            PrintLogI("\nsocket connect successfully");
            if (!isLoginFsmActive()) {
                PrintLogI("\nlogin fsm unactive");
                return;
            }
            asyncAction(m_loginFsm.get(), arg == 1 ? +LA::ConnectFastSucc : +LA::ConnectSucc);
            return;
        case kSocketConnectFailed:
            PrintLogI("\nsocket connect failed!");
            if (!isLoginFsmActive()) {
                PrintLogI("\nlogin fsm unactive");
                return;
            }
            asyncAction(m_loginFsm.get(), +LA::ConnectFail);
            return;
        case kLogin2XConnected:
            PrintLogI("\nonNetworkEvent: x connected\n");
            // The code first: the posted event may run on the relay at once
            // and report it.
            m_resultCode.store(KOCORE_LOGIN_OK);
            asyncAction(m_connectFsm.get(), +CA::LoginSucc);
            return;
        case kLogin2XFailed:
            PrintLogI("\nonNetworkEvent: x connect failed\n");
            m_resultCode.store(KOCORE_LOGIN_SECOND_PLATFORM_FAILED);
            asyncAction(m_connectFsm.get(), +CA::LoginFail);
            return;
        case kNoNetwork:
            PrintLogI("\nonNetworkEvent: app tell NO_NET_WORK\n");
            asyncAction(m_connectFsm.get(), +CA::NoNetwork);
            return;
        case kHaveNetwork:
            PrintLogI("\nonNetworkEvent: app tell network connected\n");
            asyncAction(m_connectFsm.get(), +CA::HaveNetwork);
            return;
        default: {
            PrintLogI("\nonNetworkEvent: socket connection broken");
            if (isLoginFsmActive()) asyncResetWithoutNotify1(m_loginFsm.get(), +LS::Zero);
            // A break during a login is that login's outcome unless an answer
            // already failed it: the link's code replaces the "no failure
            // known" value, so the report never reads as success.
            const uint32_t code = breakCode(arg);
            post([code](LoginMaster& m) {
                uint32_t noFailure = KOCORE_LOGIN_OK;
                if (m.isLoginFsmActive()) m.m_resultCode.compare_exchange_strong(noFailure, code);
                m.doAction(m.m_connectFsm.get(), +CA::ConnectBreak);
            });
            return;
        }
    }
}

uint32_t LoginMaster::onNetworkData(const unsigned char* data, unsigned int len, long long logid) {
    if (!data) return kNotLoginStage;
    return onNetworkPacket(
        BaseResponse::parserResponse(reinterpret_cast<const char*>(data), static_cast<int>(len), logid),
        logid);
}

uint32_t LoginMaster::onNetworkPacket(const std::shared_ptr<BaseResponse>& response, long long logid) {
    if (!response) return kNotLoginStage;

    if (response->packetType() == "N" && response->command() == "login" && response->method() == "kickout") {
        PrintLogE("\nKICKOUT packet detected\n");
        KickoutNotify notice;
        notice.method = "kickout";
        notice.reason = response->getHeadValue("reason");
        notice.from_plat = response->getHeadValue("from_plat");
        notice.clear_acc = response->getHeadValue("clear_acc");
        notice.logid = logid;
        DataCenter::kickoutNotify().set(std::move(notice));
        asyncAction(m_connectFsm.get(), +CA::KickOut);
        return kConsumed;
    }
    if (response->packetType() == "A" && response->command() == "user" && response->method() == "query") {
        const UserQueryResponse query(response);
        if (query.key.empty()) return kNotLoginStage;
        KeyInfo keys;
        keys.userquerykey0 = EncodeKey_M0(query.key);
        keys.userquerykey1 = EncodeKey_M1(keys.userquerykey0);
        DataCenter::keyinfo().set(std::move(keys));
        return kUserKeysStored;
    }
    if (isLoginFsmActive()) {
        std::weak_ptr<LoginFSM> weak = m_loginFsm;
        post([weak, response](LoginMaster&) {
            if (auto fsm = weak.lock()) fsm->onRecvResponse(response);
        });
        return kConsumed;
    }
    return kNotLoginStage;
}

bool LoginMaster::isLoggedIn() const {
    return m_connectState.load() == +CS::LoggedIn;
}

int LoginMaster::getLoginStatus() const {
    return m_connectState.load();
}

bool LoginMaster::isLoginFsmActive() const {
    const int state = m_connectState.load();
    return state == +CS::Logining || state == +CS::RetryLogining;
}

void LoginMaster::dumpSelf() {
    // The automata belong to the relay: dump them there.
    post([](LoginMaster& m) {
        if (m.m_connectFsm) m.m_connectFsm->dumpSelf();
        if (m.m_loginFsm) m.m_loginFsm->dumpSelf();
    });
}

bool LoginMaster::hasSavedLogin() const {
    return savedLogin() != nullptr;
}

void LoginMaster::setSavedLogin(std::shared_ptr<LoginInfoEx> info) {
    std::lock_guard lock(m_savedLoginLock);
    m_savedLogin = std::move(info);
}

std::shared_ptr<LoginMaster::LoginInfoEx> LoginMaster::savedLogin() const {
    std::lock_guard lock(m_savedLoginLock);
    return m_savedLogin;
}

// ---- Relay thread ----

void LoginMaster::loginWithInfo(const std::shared_ptr<LoginInfoEx>& info) {
    const int event = info->automatic ? +CA::cmdLogin_Auto : +CA::cmdLogin_Manual;
    PrintLogI("loginWithInfo DataCenter::instance() = 0x%p", static_cast<void*>(DataCenter::instance()));
    if (m_connectFsm->queryAction(event)) {
        PrintLogI("normal login");
        saveLoginInfo(info);
        doAction(m_connectFsm.get(), event);
        return;
    }
    if (m_loginFsm->queryAction(+LA::VerifyEnter) && !info->request.v_code.empty()) {
        PrintLogI("login with verify");
        saveLoginInfo(info);
        doAction(m_loginFsm.get(), +LA::VerifyEnter);
        return;
    }
    PrintLogI("reset last login, start a new login ");
    saveLoginInfo(info);
    if (isLoginFsmActive()) asyncReset1(m_loginFsm.get(), +LS::Zero);
    asyncResetWithoutNotify1(m_connectFsm.get(), +CS::Unlogin);
    asyncAction(m_connectFsm.get(), event);
}

void LoginMaster::saveLoginInfo(const std::shared_ptr<LoginInfoEx>& info) {
    PrintLogI("saveLoginInfo DataCenter::instance() = 0x%p", static_cast<void*>(DataCenter::instance()));
    const LoginREQ& r = info->request;
    DataCenter::loginReq().set(r);
    DataCenter::verifyReq().update([&](VerifyCodeREQ& v) {
        v.type = r.type;
        v.lid = r.account;
        v.uid = r.uid;
        v.is_dpass = r.is_dpass;
        v.lid_type = r.lid_type;
        v.ztuss = r.ztuss;
    });
    m_pendingCallback = info->callback;
    m_savedAuto = info->automatic;
}

void LoginMaster::doAction(CFSM* fsm, int event, void* data) {
    if (!fsm) return;
    const ActionError result = fsm->action(event, data);
    if (result == ACTION_DONE || event > kHighestReportedEvent) return;
    // Only the connect automaton's events 0 and 1 and the login automaton's
    // event 0 are login commands.
    const bool loginCommand = fsm == m_connectFsm.get() ? (event == 0 || event == 1) : event == 0;
    if (!loginCommand) {
        PrintLogI("\nLoginMaster::doAction: invalid request: %d, act=%d, ignore and not tell anyone\n",
                  static_cast<int>(result), event);
        return;
    }
    if (m_pendingCallback) {
        PrintLogI("\nLoginMaster::doAction: invalid request of Login: %d\n", static_cast<int>(result));
        ILoginCallback* callback = std::exchange(m_pendingCallback, nullptr);
        callback->notify(LS_NULL, KOCORE_LOGIN_REFUSED, nullptr);
    }
}

void LoginMaster::asyncAction(CFSM* fsm, int event, void* data) {
    post([fsm, event, data](LoginMaster& m) { m.doAction(fsm, event, data); });
}

void LoginMaster::asyncReset(CFSM* fsm, int state) {
    post([fsm, state](LoginMaster&) { fsm->reset(state); });
}

void LoginMaster::asyncReset1(CFSM* fsm, int state) {
    post([fsm, state](LoginMaster& m) {
        if (fsm == m.m_loginFsm.get() && state == +LS::Zero)
            m.m_loginFsm->resetToZero(true);
        else
            fsm->reset1(state);
    });
}

void LoginMaster::asyncResetWithoutNotify(CFSM* fsm, int state) {
    post([fsm, state](LoginMaster&) { fsm->resetWithoutNotify(state); });
}

void LoginMaster::asyncResetWithoutNotify1(CFSM* fsm, int state) {
    post([fsm, state](LoginMaster& m) {
        if (fsm == m.m_loginFsm.get() && state == +LS::Zero)
            m.m_loginFsm->resetToZero(false);
        else
            fsm->resetWithoutNotify1(state);
    });
}

// ---- Observers ----

void LoginMaster::onLoginStateChange(int previous, int event) {
    PrintLogI("onLoginStateChange DataCenter::instance() = %p", static_cast<void*>(DataCenter::instance()));
    const int current = m_loginFsm->currentState();
    m_loginFsm->printStateChange(previous, event, current);
    switch (static_cast<LS>(current)) {
        case LS::Zero:
            m_resultCode.store(KOCORE_LOGIN_OK);
            break;
        case LS::PullVerifyCode:
            asyncAction(m_loginFsm.get(), +LA::VerifyCodePulled);
            break;
        case LS::WaitVerify:
            notifyWithVcode(LS_UNLOGIN, m_resultCode.load() == KOCORE_LOGIN_VERIFY_CODE_410
                                            ? KOCORE_LOGIN_VERIFY_CODE_410
                                            : KOCORE_LOGIN_VERIFY_CODE_405);
            break;
        case LS::LoginCancel:
            asyncAction(m_connectFsm.get(), +CA::LoginCancel);
            m_resultCode.store(KOCORE_LOGIN_CANCELLED);
            break;
        case LS::LoginSucc:
            asyncAction(m_connectFsm.get(), +CA::LoginSucc);
            m_resultCode.store(KOCORE_LOGIN_OK);
            break;
        case LS::LoginFail:
            onLoginFailed(previous, event);
            break;
        default:
            break;
    }
}

void LoginMaster::onLoginFailed(int previous, int event) {
    const int reason = m_loginFsm->getErrorReason();
    m_resultCode.store(static_cast<uint32_t>(reason));
    const bool secondVerifyMode = DataCenter::instance()->isSecondVerifyMode();
    auto secondVerifyCheck = [&](CA& c) {
        if (secondVerifyMode && m_auto.load()) {
            m_resultCode.store(KOCORE_LOGIN_VERIFY_CODE_405);
            c = CA::cmdLogout;
        }
    };

    CA c;
    if (previous == +LS::Connecting) {
        m_resultCode.store(KOCORE_LOGIN_CONNECTION_FAILED);
        c = CA::ConnectBreak;
    } else if (event == +LA::Reset) {
        PrintLogE("LoginMaster::onLoginFailed: T_LOGIN_AccountConflicted");
        m_resultCode.store(KOCORE_LOGIN_ACCOUNT_CONFLICT);
        c = CA::LoginFail;
    } else if (event == +LA::VerifyErr) {
        m_resultCode.store(KOCORE_LOGIN_VERIFY_CODE_410);
        c = CA::LoginFail;
        secondVerifyCheck(c);
    } else if (reason == static_cast<int>(KOCORE_LOGIN_OK)) {
        c = CA::LoginFail;
    } else if (reason == static_cast<int>(KOCORE_LOGIN_VERIFY_TIMEOUT)) {
        c = CA::SECURITY_VERIFY_TIMEOUT;
    } else {
        c = reason > 499 ? CA::ServerErr_General : CA::ServerErr_Fatal;
        if (reason == static_cast<int>(KOCORE_LOGIN_VERIFY_CODE_410)) secondVerifyCheck(c);
    }
    asyncAction(m_connectFsm.get(), +c);

    if (m_resultCode.load() == KOCORE_LOGIN_VERIFY_CODE_410 && DataCenter::instance()->isSecondVerifyMode() &&
        !m_auto.load()) {
        if (auto saved = savedLogin()) {
            PrintLogI("m_logininfo to restart");
            loginWithInfo(saved);
            setSavedLogin(nullptr);
        }
    }
}

void LoginMaster::onConnectStateChange(int previous, int event) {
    const int current = m_connectFsm->currentState();
    m_connectFsm->printStateChange(previous, event, current);
    m_connectState.exchange(current);
    PrintLogI("onConnectStateChange DataCenter::instance() = %p", static_cast<void*>(DataCenter::instance()));
    switch (static_cast<CS>(current)) {
        case CS::Unlogin:
            onStateUnlogin(previous, event);
            break;
        case CS::LoggedIn:
            notifyWithResult(LS_LOGGEDIN, KOCORE_LOGIN_OK);
            break;
        case CS::Offline:
            onStateOffline(previous, event);
            asyncResetWithoutNotify1(m_loginFsm.get(), +LS::Zero);
            break;
        case CS::Logining:
            startLoginAttempt(false);
            notifyThroughNotifyCB(LS_LOGGING, KOCORE_LOGIN_OK, nullptr);
            break;
        case CS::RetryCounting:
            notify(LS_RETRYCOUNTING, onStateRetryCounting(previous, event), nullptr);
            break;
        case CS::RetryLogining:
            startLoginAttempt(true);
            notifyThroughNotifyCB(LS_RETRYING, KOCORE_LOGIN_OK, nullptr);
            break;
    }
}

void LoginMaster::startLoginAttempt(bool retrying) {
    // Only the two fields this needs are read, under the record's lock: the
    // request (password included) is not copied on every attempt.
    const std::optional<std::vector<char>> secondPlatform =
        DataCenter::loginReq().read([](const LoginREQ& req) -> std::optional<std::vector<char>> {
            if (req.targetserver == 0) return std::nullopt;
            const char* data = req.secondPlatformData();
            if (!data || req.secondPlatformDataLength() <= 0) return std::vector<char>{};
            return std::vector<char>(data, data + req.secondPlatformDataLength());
        });
    if (secondPlatform) {
        // A second-platform login: the link restarts with the data and reports
        // the outcome as kinds 5 and 6.
        doLogin2X(secondPlatform->data(), static_cast<int>(secondPlatform->size()));
        return;
    }
    // A new attempt: no failure of it is known yet. The login automaton's
    // reset below says the same, but a logout queued ahead of that reset must
    // not report an earlier attempt's failure.
    m_resultCode.store(KOCORE_LOGIN_OK);
    if (retrying) {
        m_loginFsm->setRelogin(true);
    } else {
        m_loginFsm->setRelogin(m_savedAuto);
        m_savedAuto = true;
    }
    asyncReset1(m_loginFsm.get(), +LS::Zero);
    asyncAction(m_loginFsm.get(), +LA::cmdLogin);
}

void LoginMaster::onStateUnlogin(int previous, int event) {
    uint32_t code =
        previous == +CS::Logining || previous == +CS::RetryLogining ? m_resultCode.load() : KOCORE_LOGIN_OK;
    if (event == +CA::KickOut) code = KOCORE_LOGIN_KICKED_OUT;
    switch (code) {
        case KOCORE_LOGIN_SERVER_402:
        case KOCORE_LOGIN_SECOND_PLATFORM_FAILED:
        case KOCORE_LOGIN_SERVER_484:
        case KOCORE_LOGIN_SERVER_488:
            notifyWithResult(LS_UNLOGIN, code);
            return;
        case KOCORE_LOGIN_KICKED_OUT:
            notifyWithKickout(LS_UNLOGIN, KOCORE_LOGIN_KICKED_OUT);
            return;
        default:
            break;
    }
    if (code == KOCORE_LOGIN_VERIFY_CODE_410 && DataCenter::instance()->isSecondVerifyMode()) {
        PrintLogI("state transfered");
        if (m_auto.load()) notify(LS_UNLOGIN, KOCORE_LOGIN_KICKED_OUT, nullptr);
        return;
    }
    notify(LS_UNLOGIN, code, nullptr);
}

uint32_t LoginMaster::onStateRetryCounting(int previous, int) {
    if (previous == +CS::LoggedIn) return KOCORE_LOGIN_CONNECTION_FAILED;
    if (previous == +CS::Logining || previous == +CS::RetryLogining) return m_resultCode.load();
    return KOCORE_LOGIN_OK;
}

void LoginMaster::onStateOffline(int, int event) {
    uint32_t code = KOCORE_LOGIN_OK;
    switch (static_cast<CA>(event)) {
        case CA::cmdCancel:
        case CA::LoginCancel:
            code = KOCORE_LOGIN_CANCELLED;
            break;
        case CA::KickOut:
            code = KOCORE_LOGIN_KICKED_OUT;
            break;
        case CA::RetryTooMuch:
            code = KOCORE_LOGIN_ANSWER_TIMEOUT;  // given up retrying: the time-out's code
            break;
        case CA::NoNetwork:
            code = KOCORE_LOGIN_CONNECTION_FAILED;
            break;
        default:
            break;
    }
    notify(LS_OFFLINE, code, nullptr);
}

}  // namespace kocore
