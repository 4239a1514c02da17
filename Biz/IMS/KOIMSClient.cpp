// The IM client's object graph, the core session's life, sending with its
// checks in their order, receiving on "dataQueue", sleep and network.
//
// The session pointer is read under m_lock and used outside it; shutdown
// stops the session (so no core thread calls back any more) before it
// destroys it under the same lock, and senders that read the pointer before
// that see the session refuse (it logs that it is not started).
#include "Biz/IMS/KOIMSClient.h"

#include "Biz/Framework/ExecutionHelper.h"
#include "Biz/IMS/EventCallback.h"
#include "Biz/IMS/KOIMSConfigModule.h"
#include "Biz/IMS/KOIMSCore.h"
#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSEventModule.h"
#include "Biz/IMS/KOIMSFileMoudle.h"
#include "Biz/IMS/KOIMSMessageModule.h"
#include "Biz/IMS/KOIMSNetworkMonitor.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSPacketRouter.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoCoreNetDetectCallback.h"
#include "Biz/IMS/KoIMDeviceModule.h"
#include "Biz/IMS/LoginCallback.h"
#include "Biz/IMS/StateCallback.h"
#include "Biz/Log/LogCallback.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/KOIMSObserver.h"
#include "platform/NotificationCenter.h"
#include "platform/SerialQueue.h"

namespace ko {

namespace {

constexpr const char* kKOIMSClientFailureQueueName = "KOIMSClientFailureQueue";

void koimsClientLog(std::int64_t level, int line, const std::string& text) {
    LogHelper::logWithLevel(level, LogHelper::tag("KOIMSClient", line), text);
}

Error koimsLinkDownError() {
    return Error(kKOIMSServerErrorDomain, kKOIMSLinkDownErrorCode);
}

}  // namespace

std::shared_ptr<KOIMSClient> KOIMSClient::create(Parts parts) {
    auto client = std::make_shared<KOIMSClient>(PassKey{}, std::move(parts));
    client->init();
    return client;
}

KOIMSClient::KOIMSClient(PassKey, Parts parts)
    : m_parts(std::move(parts)),
      m_router(std::make_unique<KOIMSPacketRouter>(m_parts.timeoutClock, m_parts.timeoutQueue)),
      m_dataQueue(SerialQueue::create(kDataQueueName)),
      m_failureQueue(SerialQueue::create(kKOIMSClientFailureQueueName)),
      m_clock(m_parts.clockSources) {
    if (!m_parts.core) m_parts.core = makeKOIMSCore();
    if (!m_parts.networkMonitor) m_parts.networkMonitor = std::make_shared<KOIMSReachableNetworkMonitor>();
    if (!m_parts.modules) m_parts.modules = defaultKOIMSModuleTable();
}

void KOIMSClient::init() {
    const std::weak_ptr<KOIMSClient> self = weak_from_this();
    for (const auto& entry : *m_parts.modules) {
        auto module = entry.make(std::weak_ptr<IKOIMSClient>(shared_from_this()));
        if (!module) continue;
        for (const auto& word : entry.words) m_router->registerModule(word, module);
        if (auto message = std::dynamic_pointer_cast<KOIMSMessageModule>(module)) m_messageModule = message;
    }

    m_parts.core->initEnv();
    m_parts.core->enableLog(1);
    m_parts.core->changeLogLevel(LogHelper::currentLogLevel() == LogHelper::kDebug ? kLogLevelDebug
                                                                                   : kLogLevelInfo);
    m_logCallback = std::make_unique<LogCallback>();
    m_parts.core->setLogCallback(m_logCallback.get());
    m_notifyCallbackEvent = std::make_shared<NotifyCallbackEvent>(self);
    m_eventCallback = std::make_unique<EventCallback>(m_notifyCallbackEvent);
    m_loginEvent = std::make_shared<LoginCallbackEvent>(self);
    m_loginCallback = std::make_unique<LoginCallback>(m_loginEvent);
    m_stateCallback = std::make_unique<StateCallback>(m_loginEvent);
    m_netDetectCallback = std::make_unique<KoCoreNetDetectCallback>(m_parts.statistics);
    m_isInSleepMode = false;
}

KOIMSClient::~KOIMSClient() {
    shutdown();
    // Released by the last packet it handled: that packet's work is the queue's last.
    if (!m_dataQueue->isCurrent()) m_dataQueue->sync([] {});
}

void KOIMSClient::setConfig(const std::string& config) {
    // The core is called without the client's lock: its own lock is held while
    // it calls back into the client, which takes the client's lock.
    {
        std::lock_guard lock(m_lock);
        if (m_shutdown || m_session || m_configuring) {
            koimsClientLog(LogHelper::kWarning, __LINE__,
                           "setConfig ignored: the session exists or is shut down");
            return;
        }
        m_configuring = true;
        m_serverConfig = config;
    }
    kocore::IKoCoreSession* created = m_parts.core->createSession(config);
    if (!created || !created->initSession()) {
        koimsClientLog(LogHelper::kError, __LINE__, "KoCore session not started");
        if (created) m_parts.core->destroySession(created);
        std::lock_guard lock(m_lock);
        m_configuring = false;
        return;
    }
    created->set_state_callback(m_stateCallback.get());
    created->set_notify_callback(m_eventCallback.get());
    m_parts.core->setNetDetectCallback(m_netDetectCallback.get());
    bool shutDownMeanwhile = false;
    {
        std::lock_guard lock(m_lock);
        m_configuring = false;
        shutDownMeanwhile = m_shutdown;
        if (!shutDownMeanwhile) m_session = created;
    }
    if (shutDownMeanwhile) {
        created->set_state_callback(nullptr);
        created->set_notify_callback(nullptr);
        m_parts.core->setNetDetectCallback(nullptr);
        created->deinitSession();
        m_parts.core->destroySession(created);
        return;
    }
    m_parts.networkMonitor->startMonitor();
}

kocore::IKoCoreSession* KOIMSClient::session() const {
    std::lock_guard lock(m_lock);
    return m_shutdown ? nullptr : m_session;
}

bool KOIMSClient::koCoreIsValied() const {
    return session() != nullptr;
}

bool KOIMSClient::isShutdown() const {
    std::lock_guard lock(m_lock);
    return m_shutdown;
}

void KOIMSClient::setObserver(std::weak_ptr<KOIMSObserver> observer) {
    std::lock_guard lock(m_lock);
    m_observer = std::move(observer);
}

void KOIMSClient::dispatchServerEvent(std::shared_ptr<KOIMSEventImpl> event) {
    std::shared_ptr<KOIMSObserver> observer;
    {
        std::lock_guard lock(m_lock);
        observer = m_observer.lock();
    }
    if (observer) observer->onServerEvent(event);
}

void KOIMSClient::disconnect() {
    if (auto* core = session()) core->logout();
    setCurrentUserID(0);
    setZantoer(false);
}

void KOIMSClient::shutdown() {
    kocore::IKoCoreSession* stopping = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (m_shutdown) return;
        koimsClientLog(LogHelper::kInfo, __LINE__, "---shutdown----");
        m_shutdown = true;
        stopping = m_session;
    }
    m_parts.networkMonitor->stopMonitor();
    m_parts.core->enableLog(0);
    if (stopping) {
        stopping->set_state_callback(nullptr);
        stopping->set_notify_callback(nullptr);
    }
    m_parts.core->setNetDetectCallback(nullptr);
    if (stopping) stopping->deinitSession();
    {
        std::lock_guard lock(m_lock);
        m_session = nullptr;
    }
    if (stopping) m_parts.core->destroySession(stopping);
    m_parts.core->deinitEnv();
    koimsClientLog(LogHelper::kInfo, __LINE__, "KoCore shutdown 调用完成");
}

void KOIMSClient::sendKeepAlive() {
    if (auto* core = session()) core->sendKeepAlive();
}

// ---- hooks

#define KOIMS_CLIENT_HOOK(Type, getter, setter, member) \
    KOIMSClient::Type KOIMSClient::getter() const {     \
        std::lock_guard lock(m_lock);                   \
        return member;                                  \
    }                                                   \
    void KOIMSClient::setter(Type block) {              \
        std::lock_guard lock(m_lock);                   \
        member = std::move(block);                      \
    }
KOIMS_CLIENT_HOOK(UserStateChangeBlock, userStateChangeBlock, setUserStateChangeBlock, m_userStateChangeBlock)
KOIMS_CLIENT_HOOK(OfflineDelayBlock, offlineDelayBlock, setOfflineDelayBlock, m_offlineDelayBlock)
KOIMS_CLIENT_HOOK(InOfflineDelayState, inOfflineDelayState, setInOfflineDelayState, m_inOfflineDelayState)
KOIMS_CLIENT_HOOK(TrigerOfflineDelayIfNeed, trigerOfflineDelayIfNeed, setTrigerOfflineDelayIfNeed,
                  m_trigerOfflineDelayIfNeed)
#undef KOIMS_CLIENT_HOOK

// ---- sending and receiving

std::uint32_t KOIMSClient::getNextSeq() {
    auto* core = session();
    return core ? core->seq() : 0;
}

void KOIMSClient::failLater(KOIMSPacketCallback callBack, const Error& error) {
    if (!callBack) return;
    ExecutionHelper::invokeQueue(m_failureQueue,
                                 [callBack = std::move(callBack), error] { callBack(nullptr, error); });
}

void KOIMSClient::sendPacket(std::shared_ptr<KOIMSPacket> packet, KOIMSPacketCallback callBack) {
    if (!packet) {
        koimsClientLog(LogHelper::kError, __LINE__, "sendPacket without a packet");
        return failLater(std::move(callBack), koimsLinkDownError());
    }
    if (callBack) {
        if (const auto trigger = trigerOfflineDelayIfNeed()) trigger(packet);
    }
    const auto inDelay = inOfflineDelayState();
    const bool delaying = inDelay && inDelay();
    const bool connected = m_serverConnected;
    if (delaying || !connected) {
        koimsClientLog(LogHelper::kInfo, __LINE__,
                       "server unconnected now[" + std::to_string(connected) + "][" +
                           std::to_string(delaying) + "]:" + packet->wsCmd() + " " +
                           LogHelper::describeSendPacket(packet->getPacketHeadBuffer()));
        return failLater(std::move(callBack), koimsLinkDownError());
    }
    const bool toPublicAccount = packet->type() == KOIMSPacket::kPublicAccount;
    if (toPublicAccount && !m_pubAccountConnected) {
        koimsClientLog(LogHelper::kInfo, __LINE__, "pubAccount server unconnected now");
        return failLater(std::move(callBack), koimsLinkDownError());
    }
    auto* core = session();
    if (!core) {
        koimsClientLog(LogHelper::kInfo, __LINE__, "server shutdown");
        if (callBack) callBack(nullptr, koimsLinkDownError());
        return;
    }
    const std::string bytes = packet->getPacketBuffer();
    if (callBack) m_router->addPendingCallback(*packet, std::move(callBack));
    logPacket(*packet);
    const kocore::_DirectMessage_T message{bytes.data(), static_cast<std::int32_t>(bytes.size())};
    if (!core->postMessageWithType(&message,
                                   toPublicAccount ? kocore::MDT_PUBLIC_ACCOUNT : kocore::MDT_IM_SERVER, 0))
        koimsClientLog(LogHelper::kInfo, __LINE__, "send packet failed");
}

void KOIMSClient::logPacket(const KOIMSPacket& packet) const {
    LogHelper::logSendPacket(packet.getPacketBuffer());
}

void KOIMSClient::handleDataArrivedWithData(std::string bytes) {
    m_dataQueue->async([weak = weak_from_this(), bytes = std::move(bytes)] {
        if (const auto self = weak.lock()) self->m_router->handleDataArrivedWithData(bytes);
    });
}

void KOIMSClient::dispatchOfflineSysMsg(const std::shared_ptr<KOIMSPacket>& packet) {
    if (!packet) return;
    m_dataQueue->async([weak = weak_from_this(), packet] {
        if (const auto self = weak.lock()) self->m_router->dispatchOfflineSysMsg(packet);
    });
}

void KOIMSClient::flushDataQueue() const {
    m_dataQueue->sync([] {});
}

void KOIMSClient::cleanSendCache() {
    m_router->cleanSendCache();
}

void KOIMSClient::handleOfflineState() {
    m_serverConnected = false;
    m_clock.setServerTime(-1);
    cleanSendCache();
}

std::size_t KOIMSClient::pendingCount() const {
    return m_router->pendingCount();
}

// ---- sleep and network

void KOIMSClient::setSleepMode(bool sleep) {
    if (m_isInSleepMode.exchange(sleep) == sleep) return;
    if (sleep) return networkChanged(false);
    if (m_parts.networkMonitor->reachable()) {
        koimsClientLog(LogHelper::kInfo, __LINE__, "休眠唤醒后网络可用，尝试自动重连--->");
        networkChanged(true);
    } else {
        koimsClientLog(LogHelper::kInfo, __LINE__, "休眠唤醒后网络不可用--->");
    }
}

void KOIMSClient::networkChanged(bool available) {
    if (available && m_isInSleepMode) {
        koimsClientLog(LogHelper::kInfo, __LINE__, "休眠模式，不处理连网事件--->");
        return;
    }
    if (auto* core = session())
        core->networkChanged(available ? kocore::NETWORK_CONNECTED : kocore::NETWORK_DISCONNECTED);
}

std::int32_t KOIMSClient::getNetworkStatus() const {
    return m_parts.networkMonitor->getNetworkStatus();
}

bool KOIMSClient::isNetworkAvailable() const {
    return m_parts.networkMonitor->reachable();
}

NotificationCenter& KOIMSClient::eventCenter() {
    return NotificationCenter::defaultCenter();
}

// ---- modules and callbacks

std::shared_ptr<KOIMSMessageModule> KOIMSClient::messageModule() const {
    return m_messageModule;
}

std::shared_ptr<KOIMSUserModule> KOIMSClient::userModule() const {
    return std::dynamic_pointer_cast<KOIMSUserModule>(moduleForWord("user"));
}

std::shared_ptr<KOIMSConfigModule> KOIMSClient::configModule() const {
    return std::dynamic_pointer_cast<KOIMSConfigModule>(moduleForWord(KOIMSConfigModule::kCommand));
}

std::shared_ptr<KOIMSFileMoudle> KOIMSClient::fileModule() const {
    return std::dynamic_pointer_cast<KOIMSFileMoudle>(moduleForWord(KOIMSFileMoudle::kCommand));
}

std::shared_ptr<KOIMSEventModule> KOIMSClient::eventMoudle() const {
    return std::dynamic_pointer_cast<KOIMSEventModule>(moduleForWord(KOIMSEventModule::kCommand));
}

std::shared_ptr<KoIMDeviceModule> KOIMSClient::koDeviceModule() const {
    return std::dynamic_pointer_cast<KoIMDeviceModule>(moduleForWord(KoIMDeviceModule::kCommand));
}

std::shared_ptr<KOIMSMoudle> KOIMSClient::moduleForWord(std::string_view word) const {
    return m_router->moduleForWord(word);
}

kocore::ILoginCallback* KOIMSClient::loginCallbackForCore() const {
    return m_loginCallback.get();
}

kocore::ILoginCallback* KOIMSClient::stateCallbackForCore() const {
    return m_stateCallback.get();
}

kocore::IEvtCallback* KOIMSClient::eventCallbackForCore() const {
    return m_eventCallback.get();
}

}  // namespace ko
