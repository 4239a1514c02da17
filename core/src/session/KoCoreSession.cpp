// The core session: every operation logs its call, is refused while no
// session is initialised, and otherwise goes to the one dispatcher of the
// process. The dispatcher is created with the first session and kept until
// the process ends; it is never destroyed, because its relay thread may be
// the thread that last uses it and other process-wide objects of the core
// go before it at exit.
#include "KoCoreSession.h"

#include "IMProtocol/xmpp/IMPacket.h"
#include "LogId.h"
#include "dispatcher/Dispatcher.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"

#include <algorithm>
#include <atomic>

namespace kocore {

namespace {

std::shared_ptr<Dispatcher>& dispatcherSlot() {
    static auto* slot = new std::shared_ptr<Dispatcher>();
    return *slot;
}

// Despite the name, true while a session is initialised.
std::atomic<bool> sessDestroyed{false};

constexpr int kLastDestination = 10;

}  // namespace

KoCoreSession::KoCoreSession() {
    auto& slot = dispatcherSlot();
    if (!slot) slot = std::make_shared<Dispatcher>();
    m_pImpl = slot.get();
    sessDestroyed.store(false);
}

KoCoreSession::~KoCoreSession() {
    if (sessDestroyed.load()) deinitSession();
}

bool KoCoreSession::isInitialised() {
    return sessDestroyed.load();
}

std::shared_ptr<Dispatcher> KoCoreSession::dispatcher() {
    return dispatcherSlot();
}

bool KoCoreSession::gate(const char* name) const {
    PrintLogI("\ncaller: %s", name);
    if (sessDestroyed.load()) return true;
    PrintLogI("\n KoCoreSession not inited ignore, (KoCoreSession::%s)", name);
    return false;
}

bool KoCoreSession::initSession() {
    PrintLogI("\ncaller: initSession");
    if (!m_pImpl) {
        PrintLogI("\n oops,m_pImpl is NULL, (KoCoreSession::initSession)");
        return false;
    }
    if (!m_pImpl->init()) return false;
    sessDestroyed.store(true);
    return true;
}

bool KoCoreSession::deinitSession() {
    if (!gate("deinitSession")) return false;
    set_notify_callback(nullptr);
    set_state_callback(nullptr);
    sessDestroyed.store(false);
    return m_pImpl->deinit();
}

void KoCoreSession::set_state_callback(ILoginCallback* callback) {
    if (gate("set_state_callback")) m_pImpl->set_state_callback(callback);
}

void KoCoreSession::set_notify_callback(IEvtCallback* callback) {
    PrintLogI("\ncaller: set_notify_callback, cb=%p ", static_cast<void*>(callback));
    if (!sessDestroyed.load()) {
        PrintLogI("\n KoCoreSession not inited ignore, (KoCoreSession::set_notify_callback)");
        return;
    }
    m_pImpl->set_notify_callback(callback);
}

uint32_t KoCoreSession::seq() {
    return IMPacket::generateSeqNum();
}

long long KoCoreSession::next_logid() {
    return logid::next_logid();
}

int KoCoreSession::clearIpCache() {
    return gate("clearIpCache") ? m_pImpl->clearIpCache() : 0;
}

int KoCoreSession::relocate_ip(const char* json) {
    if (!gate("relocateIp")) return 0;
    PrintLogI("\nrelocate cfg: %s", json ? json : "");
    return m_pImpl->relocate_ip(json);
}

bool KoCoreSession::login(const _LoginInfo_T* info, ILoginCallback* callback) {
    PrintLogI("\n\n\n\n\n\n\n\n\n\n\n\n\n[%s] caller: login with info, cb=%p ", GetNowTime1().c_str(),
              static_cast<void*>(callback));
    if (!sessDestroyed.load()) {
        PrintLogI("\n KoCoreSession not inited ignore, (KoCoreSession::login)");
        return false;
    }
    return m_pImpl->login(info, callback);
}

bool KoCoreSession::logout() {
    PrintLogI("\n[%s] caller: logout", GetNowTime1().c_str());
    if (!sessDestroyed.load()) {
        PrintLogI("\n KoCoreSession not inited ignore, (KoCoreSession::logout)");
        return false;
    }
    return m_pImpl->logout();
}

bool KoCoreSession::cancelLogin() {
    return gate("cancelLogin") && m_pImpl->cancel();
}

bool KoCoreSession::goOffline() {
    return gate("goOffline") && m_pImpl->offline();
}

bool KoCoreSession::postMessage(const _DirectMessage_T* message, long long logid) {
    return gate("postMessage") && m_pImpl->transmit(message, MDT_IM_SERVER, logid);
}

bool KoCoreSession::postMessageWithType(const _DirectMessage_T* message, _MessageDestinationType type,
                                        long long logid) {
    PrintLogI("\ncaller: postMessageWithType: type=%d", static_cast<int>(type));
    if (type < 0 || type > kLastDestination) {
        PrintLogI("\nillegal destination, message not post!!!");
        return false;
    }
    if (!sessDestroyed.load()) {
        PrintLogI("\n KoCoreSession not inited ignore, (KoCoreSession::postMessageWithType)");
        return false;
    }
    return m_pImpl->transmit(message, type, logid);
}

bool KoCoreSession::postBatchMessage(const char* buf, int len, long long logid) {
    if (!gate("postBatchMessage")) return false;
    const _DirectMessage_T message{buf, len};
    return m_pImpl->transmit(&message, MDT_BATCH, logid);
}

bool KoCoreSession::loginToPublicAccount(const char* cookie, int len, long long logid) {
    return gate("loginToPublicAccount") && m_pImpl->loginToPublicAccount(cookie, len, logid);
}

bool KoCoreSession::login2X(const char* data, int len) {
    return gate("login2X") && m_pImpl->login2X(data, len);
}

void KoCoreSession::networkChanged(_NetworkChange_T change) {
    PrintLogI("\ncaller: networkChanged %d", static_cast<int>(change));
    if (!sessDestroyed.load()) {
        PrintLogI("\n KoCoreSession not inited ignore, (KoCoreSession::networkChanged)");
        return;
    }
    m_pImpl->networkChanged(change);
}

void KoCoreSession::sendKeepAlive() {
    if (gate("sendKeepAlive")) m_pImpl->sendKeepAlive(0);
}

void KoCoreSession::quickTestAlive(int seconds) {
    PrintLogI("\ncaller: quickTestAlive, TimerInterval: %d", seconds);
    if (!sessDestroyed.load()) {
        PrintLogI("\n KoCoreSession not inited ignore, (KoCoreSession::quickTestAlive)");
        return;
    }
    m_pImpl->sendKeepAlive(std::clamp(seconds, kMinQuickTest, kMaxQuickTest));
}

void KoCoreSession::dnsLookup(const char* name, int len, int tag) {
    PrintLogI("\ncaller: dnsLookup: tag=%d, name=%.*s", tag, name ? std::max(len, 0) : 0, name ? name : "");
    if (!sessDestroyed.load()) {
        PrintLogI("\n KoCoreSession not inited ignore, (KoCoreSession::dnsLookup)");
        return;
    }
    m_pImpl->dnsLookup(name, len, tag);
}

void KoCoreSession::setIpV6Enable(bool enable) {
    if (gate("setIpV6Enable")) m_pImpl->setIpV6Enable(enable);
}

void KoCoreSession::dumpSelf() {
    if (gate("dumpSelf")) m_pImpl->dumpSelf();
}

void KoCoreSession::forcesendfail() {
    if (gate("forcesendfail")) m_pImpl->forcesendfail();
}

int KoCoreSession::encryptData(const char* in, int len, _MessageDestinationType dest, char* out,
                               int outCapacity, int compress) {
    return gate("encryptData") ? m_pImpl->encryptData(in, len, dest, out, outCapacity, compress) : 0;
}

int KoCoreSession::decryptData(const char* in, int len, _MessageDestinationType dest, char* out,
                               int outCapacity, int decompress) {
    return gate("decryptData") ? m_pImpl->decryptData(in, len, dest, out, outCapacity, decompress) : 0;
}

const char* KoCoreSession::get_connection_stat() {
    return gate("get_connection_stat") ? m_pImpl->get_connection_stat() : nullptr;
}

const char* KoCoreSession::get_LastSuccessConnectInfo() {
    return gate("get_LastSuccessConnectInfo") ? m_pImpl->get_LastSuccessConnectInfo() : nullptr;
}

const char* KoCoreSession::get_ips_stat() {
    return gate("get_ips_stat") ? m_pImpl->get_ips_stat() : nullptr;
}

bool KoCoreSession::set_retrylogin_interval(const char* json, unsigned int maxDelayMs) {
    if (!gate("set_retrylogin_interval")) return false;
    if (!json || !*json) {
        PrintLogI("\nfailed!!!, jsoncfg is NULL!!! (KoCoreSession::set_retrylogin_interval)");
        return false;
    }
    return m_pImpl->set_retrylogin_interval(json, maxDelayMs);
}

}  // namespace kocore
