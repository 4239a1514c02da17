// The dispatcher: the session's operations become work for the relay thread
// or answers at once; the server manager's reports go to the login master or,
// under the callback lock, to the application's event callback.
//
// Two points differ from a plain forwarder. A name lookup never blocks the
// relay thread: it resolves on a thread of its own and answers through the
// server manager within kDnsLookupLimit, or not at all. And the server manager
// is torn down on the relay thread, so work queued there before deinit never
// meets a deleted manager.
#include "dispatcher/Dispatcher.h"

#include "IMNetManager/IMNetManager.h"
#include "IMNetManager/KoServerManager.h"
#include "KoCoreApi.h"
#include "records/DataCenter.h"
#include "records/RiskParams.h"
#include "transport/KoCoreConfig.h"
#include "util/KoCoreDiag.h"
#include "util/KoCoreLog.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cstring>
#include <future>
#include <span>
#include <thread>
#include <utility>

namespace kocore {

namespace {

// Set by forcesendfail, consumed by the next relayed send.
std::atomic<bool> g_forcesendfail{false};

std::optional<Dispatcher::ResolvedAddress> systemResolve(const std::string& name) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    boost::system::error_code error;
    const auto results =
        resolver.resolve(name, "0", boost::asio::ip::resolver_base::address_configured, error);
    if (error || results.empty()) {
        PrintLogI("\ndnsLookup error code = %s", error ? error.message().c_str() : "no address");
        return std::nullopt;
    }
    const auto endpoint = results.begin()->endpoint();
    return Dispatcher::ResolvedAddress{endpoint.address().to_string(), endpoint.port()};
}

std::span<const uint8_t> bytesOf(const char* in, int len) {
    return {reinterpret_cast<const uint8_t*>(in), static_cast<std::size_t>(len)};
}

std::span<uint8_t> roomOf(char* out, int capacity) {
    return {reinterpret_cast<uint8_t*>(out), static_cast<std::size_t>(std::max(capacity, 0))};
}

// The link's result as the boundary reports it: negative codes pass, a
// success that wrote nothing (a missing or unknown key) becomes -1, and a
// result the out area cannot hold becomes kOutputTooSmall.
int linkResult(int rc, std::size_t written, int outCapacity) {
    if (rc < 0) return rc;
    if (written == 0) return -1;
    if (written > static_cast<std::size_t>(outCapacity)) return Dispatcher::kOutputTooSmall;
    return static_cast<int>(written);
}

}  // namespace

// ---- SocketEvtObserver ----

void SocketEvtObserver::imEngineWillConnect(KoServerManager*, unsigned int) {
    m_dispatcher->onSocketWillConnect();
}
void SocketEvtObserver::imEngineDidConnectWithError(KoServerManager*, unsigned int result, int code) {
    m_dispatcher->onSocketConnected(result, code);
}
void SocketEvtObserver::imEngineDidDisconnect(KoServerManager*, unsigned int reason) {
    m_dispatcher->onSocketDisconnected(reason);
}
void SocketEvtObserver::handleNotifyPacket(unsigned char* data, unsigned long len, long long logid) {
    m_dispatcher->onSocketData(data, static_cast<unsigned int>(len), logid);
}
void SocketEvtObserver::handleResponsePacket(unsigned char* data, unsigned long len, long long logid) {
    m_dispatcher->onSocketData(data, static_cast<unsigned int>(len), logid);
}
void SocketEvtObserver::handleParsedPacket(unsigned char* data, unsigned long len, long long logid,
                                           const std::shared_ptr<BaseResponse>& parsed) {
    m_dispatcher->onSocketData(data, static_cast<unsigned int>(len), logid, parsed);
}
void SocketEvtObserver::socketHeartbeatTimeOut() {
    m_dispatcher->onHeartBeatTimeOut();
}
void SocketEvtObserver::socketReceiveHeartbeat() {
    m_dispatcher->socketReceiveHeartbeat();
}
void SocketEvtObserver::socketReceiveNotifycation(int code, int arg, unsigned char* data, int len) {
    m_dispatcher->socketReceiveNotifycation(code, arg, reinterpret_cast<const char*>(data), len);
}

// ---- Life ----

Dispatcher::Dispatcher(LoginTimings timings, std::shared_ptr<ko::Clock> clock)
    : m_timings(timings),
      m_clock(clock ? std::move(clock) : ko::Clock::system()),
      m_relayThread(std::make_unique<RelayThread>()),
      m_relay(std::make_unique<IoContextRelay>(m_relayThread->io(), m_clock)),
      m_loginMaster(std::make_shared<LoginMaster>(*m_relay, m_timings)),
      m_resolver(systemResolve) {}

Dispatcher::~Dispatcher() {
    deinit();
    m_lookups.stop();
    m_lookups.join();
    if (m_relayThread->isRelayThread()) {
        // The last reference went with work on the relay thread itself: its
        // run loop cannot be torn down from inside. Stop it and leave it be.
        m_relayThread->io().stop();
        (void)m_relayThread.release();
        (void)m_relay.release();
        return;
    }
    // The relay thread goes first, then the work it never ran (which may hold
    // the last reference to the login master), then the relay it posted to.
    m_loginMaster.reset();
    m_relayThread.reset();
    m_relay.reset();
}

bool Dispatcher::init() {
    if (!m_deinited.load()) deinit();
    KoServerManager* manager = IMNetManager::GetKoServer();
    manager->setLinkSecondLengths(m_timings.linkSecond, m_timings.raceSecond);
    manager->Setup();
    manager->addDelegate(&m_observer);
    m_loginMaster->init();
    m_relayThread->start();
    m_deinited.store(false);
    return true;
}

bool Dispatcher::deinit() {
    if (m_deinited.load()) return true;
    IMNetManager::GetKoServer()->removeDelegate(&m_observer);
    m_relayThread->stop();
    // Behind everything already queued: a queued send meets the manager alive.
    runOnRelay([] { IMNetManager::DestoryKoServer(); });
    m_deinited.store(true);
    return true;
}

void Dispatcher::runOnRelay(const std::function<void()>& work) {
    if (!m_relayThread->running() || m_relayThread->isRelayThread()) {
        work();
        return;
    }
    std::promise<void> done;
    m_relay->post([&] {
        work();
        done.set_value();
    });
    done.get_future().wait();
}

template <class F>
bool Dispatcher::withCallback(F&& call) {
    std::lock_guard lock(m_callbackLock);
    if (!m_notifyCallback) return false;
    call(*m_notifyCallback);
    return true;
}

void Dispatcher::refreshApn() {
    withCallback([](IEvtCallback& cb) { KoCoreConfig::instance()->setApn(cb.onApnInfo()); });
}

// ---- Session operations ----

bool Dispatcher::login(const _LoginInfo_T* info, ILoginCallback* callback) {
    if (!info) return false;
    refreshApn();
    return m_loginMaster->login(info, callback);
}

bool Dispatcher::logout() {
    return m_loginMaster->logout();
}
bool Dispatcher::offline() {
    return m_loginMaster->offline();
}
bool Dispatcher::cancel() {
    return m_loginMaster->cancel();
}

void Dispatcher::sendKeepAlive(int seconds) {
    if (m_loginMaster->isLoggedIn()) {
        IMNetManager::GetKoServer()->notifiedSendKeepAlive(seconds);
    } else {
        PrintLogI("\nsendKeepAlive() Can only be executed after login, current login status : %d",
                  m_loginMaster->getLoginStatus());
    }
}

int Dispatcher::clearIpCache() {
    return IMNetManager::GetKoServer()->clearIpCache();
}
int Dispatcher::relocate_ip(const char* json) {
    return IMNetManager::GetKoServer()->relocate_ip(json);
}
bool Dispatcher::set_retrylogin_interval(const char* json, unsigned int maxDelayMs) {
    return KoCoreConfig::instance()->set_retrylogin_interval(json, maxDelayMs);
}
void Dispatcher::setIpV6Enable(bool enable) {
    KoCoreConfig::instance()->setIPV6Enable(enable);
}

void Dispatcher::networkChanged(_NetworkChange_T change) {
    if (m_deinited.load()) {
        PrintLogI("\nDispatcher not inited ignore code %d", static_cast<int>(change));
        return;
    }
    if (change == NETWORK_CONNECTED) refreshApn();
    m_loginMaster->networkChanged(change);
}

bool Dispatcher::transmit(const _DirectMessage_T* message, _MessageDestinationType dest, long long logid) {
    if (!message || !message->data) return false;
    if (message->length < 0 || message->length > kMaxPacketLength) return false;
    auto packet = copyPacket(message->data, message->length);
    auto self = shared_from_this();
    m_relay->post([self, packet, dest, logid] { self->doTransmit(packet, dest, logid); });
    return true;
}

std::shared_ptr<std::vector<char>> Dispatcher::copyPacket(const char* data, int length) {
    auto packet = std::make_shared<std::vector<char>>();
    packet->reserve(static_cast<std::size_t>(length) + 1);  // the 0 byte must not grow it: one copy only
    packet->insert(packet->end(), data, data + length);
    packet->push_back('\0');
    return packet;
}

void Dispatcher::doTransmit(const std::shared_ptr<std::vector<char>>& packet, _MessageDestinationType dest,
                            long long logid) {
    if (g_forcesendfail.exchange(false)) {
        withCallback([](IEvtCallback& cb) { cb.onError(KOCORE_EVT_SEND_FAILED, 0, nullptr, 0); });
        return;
    }
    if (m_loginMaster->isLoggedIn()) {
        IMNetManager::GetKoServer()->sendData(reinterpret_cast<const unsigned char*>(packet->data()),
                                              static_cast<int>(packet->size() - 1), dest, logid);
        return;
    }
    withCallback([](IEvtCallback& cb) { cb.onError(KOCORE_EVT_SEND_FAILED, 0, nullptr, 0); });
}

bool Dispatcher::loginToPublicAccount(const char* cookie, int len, long long logid) {
    if (!cookie) return false;
    return m_loginMaster->loginToPublicAccount(cookie, len, logid);
}

bool Dispatcher::login2X(const char* data, int len) {
    return m_loginMaster->login2X(data, len);
}

void Dispatcher::forcesendfail() {
    g_forcesendfail.store(true);
}

void Dispatcher::set_state_callback(ILoginCallback* callback) {
    m_loginMaster->set_callback(callback);
}

void Dispatcher::set_notify_callback(IEvtCallback* callback) {
    std::lock_guard lock(m_callbackLock);
    m_notifyCallback = callback;
}

// ---- Name lookup ----

void Dispatcher::setResolver(Resolver resolver) {
    std::lock_guard lock(m_resolverLock);
    m_resolver = resolver ? std::move(resolver) : Resolver(systemResolve);
}

void Dispatcher::dnsLookup(const char* name, int len, int tag) {
    if (!name || len < 0) return;
    const std::size_t length = strnlen(name, static_cast<std::size_t>(len));
    auto text = std::make_shared<std::string>(name, length);
    auto self = shared_from_this();
    m_relay->post([self, text, tag] { self->doDnsLookup(text, tag); });
}

void Dispatcher::doDnsLookup(const std::shared_ptr<std::string>& name, int tag) {
    // Whichever comes first on the relay thread, the answer or the limit,
    // settles the lookup; the other finds it settled and does nothing.
    struct Lookup {
        bool settled = false;  // relay thread only
        ko::Clock::TimerId timer = 0;
    };
    auto lookup = std::make_shared<Lookup>();
    std::weak_ptr<Dispatcher> weak = weak_from_this();
    lookup->timer = m_clock->scheduleAfter(kDnsLookupLimit, [weak, lookup, name, tag] {
        if (auto self = weak.lock()) {
            self->m_relay->post([lookup, name, tag] {
                if (std::exchange(lookup->settled, true)) return;
                PrintLogW("\ndnsLookup timed out after %lld s: tag=%d, name=%s",
                          static_cast<long long>(kDnsLookupLimit.count()), tag, name->c_str());
            });
        }
    });
    Resolver resolver;
    {
        std::lock_guard lock(m_resolverLock);
        resolver = m_resolver;
    }
    // The pool is joined before the relay goes, so `this` outlives the work.
    boost::asio::post(m_lookups, [this, lookup, name, resolver = std::move(resolver)] {
        std::optional<ResolvedAddress> answer = resolver(*name);
        m_relay->post([this, lookup, answer = std::move(answer)] {
            if (std::exchange(lookup->settled, true)) return;
            m_clock->cancel(lookup->timer);
            if (!answer || answer->address.empty()) return;
            IMNetManager::GetKoServer()->reportDnsAnswer(answer->address, answer->port);
        });
    });
}

void Dispatcher::dumpSelf() {
    PrintLogI("Dump(core): %s", GetNowTime1().c_str());
    m_loginMaster->dumpSelf();
    DataCenter::instance()->dumpSelf();
    IMNetManager::GetKoServer()->dumpSelf();
}

// ---- Data services ----

int Dispatcher::encryptData(const char* in, int len, _MessageDestinationType dest, char* out, int outCapacity,
                            int compress) {
    if (!in || len < 1 || !out || outCapacity < 1) return -1;
    std::size_t written = 0;
    const int rc = IMNetManager::GetKoServer()->aesEncrptDatawithType(
        bytesOf(in, len), roomOf(out, outCapacity), &written, dest, compress);
    return linkResult(rc, written, outCapacity);
}

int Dispatcher::decryptData(const char* in, int len, _MessageDestinationType dest, char* out, int outCapacity,
                            int decompress) {
    if (!in || len < 1 || !out) return 0;
    if (dest == MDT_USER_KEY) return decryptUserKey(in, len, out, outCapacity);
    if (outCapacity < 1) return kOutputTooSmall;
    std::size_t written = 0;
    const int rc = IMNetManager::GetKoServer()->aesDecrptDatawithType(
        bytesOf(in, len), roomOf(out, outCapacity), &written, dest, decompress);
    return linkResult(rc, written, outCapacity);
}

const char* Dispatcher::get_connection_stat() {
    return IMNetManager::GetKoServer()->get_connection_stat();
}
const char* Dispatcher::get_LastSuccessConnectInfo() {
    return IMNetManager::GetKoServer()->get_LastSuccessConnectInfo();
}
const char* Dispatcher::get_ips_stat() {
    return IMNetManager::GetKoServer()->get_ips_stat();
}

// ---- Socket reports ----

void Dispatcher::onSocketWillConnect() {
    risk_params params{};
    PrintLogI("onsocketwillconnect");
    withCallback([&](IEvtCallback& cb) {
        cb.onRiskInfoRequired(&params);
        // Copied before the lock goes: the texts are valid only until then.
        setRiskParams(params);
    });
}

void Dispatcher::setRiskParams(const risk_params& params) {
    PrintLogI("setriskParams is called");
    PrintLogI("imei in risk:%s", params.imei ? params.imei : "");
    DataCenter::riskParams().set(RiskParams::fromRecord(params));
}

void Dispatcher::onSocketConnected(unsigned int result, int fastLogin) {
    if (result == KOCORE_LOGIN_OK)
        m_loginMaster->onNetworkEvent(LoginMaster::kSocketConnected, fastLogin);
    else
        m_loginMaster->onNetworkEvent(LoginMaster::kSocketConnectFailed, 0);
}

void Dispatcher::onSocketDisconnected(unsigned int reason) {
    m_loginMaster->onNetworkEvent(LoginMaster::kSocketDisconnected, static_cast<int>(reason));
}

void Dispatcher::onHeartBeatTimeOut() {
    m_loginMaster->onNetworkEvent(LoginMaster::kHeartbeatTimeOut, 0);
}

void Dispatcher::socketReceiveHeartbeat() {
    withCallback([](IEvtCallback& cb) { cb.onError(KOCORE_EVT_HEARTBEAT_ANSWER, 0, nullptr, 0); });
}

void Dispatcher::socketReceiveNotifycation(int code, int arg, const char* data, int len) {
    PrintLogD("\nsocketReceiveNotifycation code: %d", code);
    if (code == KOCORE_EVT_PUBLIC_LOGIN_OK || code == KOCORE_EVT_PUBLIC_LOGIN_FAILED) {
        const bool login2X = DataCenter::loginReq().read([](const auto& r) { return r.targetserver != 0; });
        if (login2X) {
            m_loginMaster->onNetworkEvent(code == KOCORE_EVT_PUBLIC_LOGIN_OK ? LoginMaster::kLogin2XConnected
                                                                             : LoginMaster::kLogin2XFailed,
                                          0);
            return;
        }
    }
    if (code == KOCORE_EVT_DNS_LOOKUP) {
        // Without the lock: the answer must not wait behind another callback.
        IEvtCallback* callback;
        {
            std::lock_guard lock(m_callbackLock);
            callback = m_notifyCallback;
        }
        if (callback) callback->onDnsLookup(data, len, arg);
        return;
    }
    withCallback([&](IEvtCallback& cb) { cb.onError(static_cast<unsigned>(code), arg, data, len); });
}

void Dispatcher::onSocketData(const unsigned char* data, unsigned int len, long long logid) {
    deliverSocketData(data, len, logid, m_loginMaster->onNetworkData(data, len, logid));
}

void Dispatcher::onSocketData(const unsigned char* data, unsigned int len, long long logid,
                              const std::shared_ptr<BaseResponse>& parsed) {
    deliverSocketData(data, len, logid,
                      data ? m_loginMaster->onNetworkPacket(parsed, logid) : LoginMaster::kNotLoginStage);
}

void Dispatcher::deliverSocketData(const unsigned char* data, unsigned int len, long long logid, uint32_t r) {
    if (r == LoginMaster::kConsumed) return;
    if (!m_loginMaster->isLoggedIn()) {
        PrintLogI("\nincoming data under non-loggedin state logid=%llu, (%d bytes discarded)\r\n",
                  static_cast<unsigned long long>(logid), static_cast<int>(len));
        return;
    }
    std::lock_guard lock(m_callbackLock);
    if (!m_notifyCallback) {
        PrintLogI("\nno callback, logid=%llu, socket data (%d bytes) lost!",
                  static_cast<unsigned long long>(logid), static_cast<int>(len));
        return;
    }
    if (r == LoginMaster::kUserKeysStored) {
        const KeyInfo keys = DataCenter::keyinfo().get();
        m_notifyCallback->onError(KOCORE_EVT_USER_KEY_CHANGED, 0, keys.userquerykey0.data(),
                                  static_cast<int>(keys.userquerykey0.size()));
        m_notifyCallback->onError(KOCORE_EVT_USER_KEY_CHANGED, 1, keys.userquerykey1.data(),
                                  static_cast<int>(keys.userquerykey1.size()));
    }
    m_notifyCallback->notify(reinterpret_cast<const char*>(data), static_cast<int>(len), logid);
}

}  // namespace kocore
