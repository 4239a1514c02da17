// The server session manager's connection status, the user states the IM
// client reports (kick-off, logged out, reconnection, offline), the offline
// delay's wiring and alarm, presence changes, and the routing of server
// events to the object that handles their module.
//
// A handler that throws never ends the process: a direct call and a call on
// "eventQueue" are both contained and logged as "处理系统通知异常:<module> <selector>".
#include "Biz/Framework/EventPort.h"
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSOfflineDelayHandler.h"
#include "Biz/IMS/KOIMSUserModule.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Session/KoServerManager.h"
#include "Biz/interfaces/IKoBMAppUserManager.h"
#include "Biz/interfaces/IKoServerSessionNeighbours.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/Exception.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"

namespace ko {

namespace {

void koServerConnectionLog(int level, int line, const std::string& text) {
    if (LogHelper::willLog(level))
        LogHelper::logWithLevel(level, LogHelper::tag("KoServerManager", line), text);
}

}  // namespace

// ---- status

void KoServerManager::setConnectionStatus(std::int32_t status) {
    const auto previous = m_connectionStatus.load();
    if (status == previous) return;
    koServerConnectionLog(LogHelper::kInfo, __LINE__,
                          "连接状态改变:" + std::to_string(previous) + "--->" + std::to_string(status));
    // Fired before the value is stored: a listener still reads the old one.
    EventPort::fireEvent(
        m_statusPort, static_cast<const void*>(this),
        std::any(nlohmann::ordered_json{{"newStatus", status}, {"previousStatus", previous}}));
    m_connectionStatus = status;
    if (status != kConnectionStatusConnecting && status != kConnectionStatusOnline)
        m_neighbours->clearAllUploadImageQueue(loginUserContext());
}

void KoServerManager::setReconnectBlock(ReconnectBlock block) {
    std::lock_guard lock(m_lock);
    m_reconnectBlock = std::move(block);
}

// ---- user states

void KoServerManager::notifyServerEvent(const KOIMSUserStateChange& change) {
    dispatchAsyncManagerQueueWithBlock([this, change] { handleUserState(change); });
}

void KoServerManager::handleUserState(const KOIMSUserStateChange& change) {
    const bool delayed = change.offlineDelay.value_or(false);
    koServerConnectionLog(LogHelper::kInfo, __LINE__,
                          "notifyServerEvent userState = " + std::to_string(change.state));
    if (change.state != kLoggedIn && !delayed && connectionStatus() == kConnectionStatusOnline)
        sendStaticsForOffline();
    const auto user = currentLoginUser();
    switch (change.state) {
        case kUnlogin: {
            if (change.error == kKickedOffCode) {
                const auto& kickout = change.kickout;
                if (kickout && kickout->clearAcc() && m_parts.appUsers) {
                    if (auto last = m_parts.appUsers->getLastAppUser()) {
                        last->passWord.clear();
                        last->autoLogin = false;
                        m_parts.appUsers->setAppUser(*last);
                    }
                }
                nlohmann::ordered_json userInfo = nullptr;
                if (kickout)
                    userInfo = {{"clearAcc", kickout->clearAcc()},
                                {"fromPlatform", static_cast<std::uint32_t>(kickout->fromPlatform())},
                                {"reason", kickout->reason()}};
                m_eventCenter->post(kKickoffNotification, kickout ? std::any(kickout) : std::any(), userInfo,
                                    static_cast<const void*>(this));
            } else if (!manualOffline()) {
                m_eventCenter->post(kUnloginNotification, std::any(static_cast<std::int64_t>(change.error)),
                                    nullptr, static_cast<const void*>(this));
            }
            if (user) user->setStatusType(KoBMUser::kStatusOffline);
            setConnectionStatus(kConnectionStatusDisconnected);
            break;
        }
        case kLoggedIn: {
            const auto status = connectionStatus();
            if (status == kConnectionStatusOffline || delayed || status == kConnectionStatusConnecting) {
                koServerConnectionLog(LogHelper::kInfo, __LINE__, "重连成功:" + loginInfo().loginName);
                if (const auto stats = statistics()) {
                    stats->loginCostTimeWatch(2);
                    stats->startLoginLog(3, "conn_svr");
                }
                const auto& info = change.loginInfo;
                if (info) {
                    saveLoginUserInfo(*info, std::nullopt);
                    if (user) {
                        user->update([&](KoBMUserFields& f) {
                            if (!info->ztuss.empty()) {
                                f.koZtuss = info->ztuss;
                                f.koSToken = info->stoken;
                            }
                            if (!info->koUss.empty()) f.koUss = info->koUss;
                        });
                    }
                }
                setConnectionStatus(kConnectionStatusConnecting);
                ReconnectBlock block;
                {
                    std::lock_guard lock(m_lock);
                    block = m_reconnectBlock;
                }
                if (block) block(info, Error());
            } else {
                setConnectionStatus(kConnectionStatusConnecting);
            }
            break;
        }
        case kRetrying:
        case kLogging:
            setConnectionStatus(kConnectionStatusConnecting);
            break;
        case kOffline:
            setConnectionStatus(kConnectionStatusOffline);
            if (user) user->setStatusType(KoBMUser::kStatusOffline);
            break;
        default:
            break;
    }
}

// ---- offline delay

void KoServerManager::setupOfflineDelayHandler() {
    const auto weak = weakSelf();
    m_offlineDelayHandler = KOIMSOfflineDelayHandler::create(
        std::weak_ptr<IKoServerManager>(weak.lock()), std::weak_ptr<IStatisticManager>(m_parts.statistics),
        m_parts.offlineDelayClock, m_eventCenter);
    const std::weak_ptr<KOIMSOfflineDelayHandler> weakHandler = m_offlineDelayHandler;
    const auto client = imsClient();
    client->setInOfflineDelayState([weakHandler] {
        const auto handler = weakHandler.lock();
        return handler && handler->inOfflineDelayState();
    });
    client->setTrigerOfflineDelayIfNeed([weak](const std::shared_ptr<KOIMSPacket>& packet) {
        if (const auto self = weak.lock()) self->trigerOfflineDelayIfNeed(packet);
    });
    m_offlineDelayHandler->setNotifyOfflineBlock([weak](const std::optional<KOIMSUserStateChange>& change) {
        const auto self = weak.lock();
        if (!self) return;
        if (const auto c = self->imsClient()) c->handleOfflineState();
        if (change) self->notifyServerEvent(*change);
    });
}

void KoServerManager::offlineDelayEvent(const std::optional<KOIMSUserStateChange>& change) {
    dispatchAsyncManagerQueueWithBlock([this, change] {
        if (m_offlineDelayHandler->inOfflineDelayState() && change) {
            koServerConnectionLog(LogHelper::kInfo, __LINE__, "offline report dropped: a delay is running");
            return;
        }
        if (change) sendStaticsForOffline();
        m_offlineDelayHandler->recordUserInfo(change);
    });
}

void KoServerManager::trigerOfflineDelayIfNeed(const std::shared_ptr<KOIMSPacket>& packet) {
    if (!m_offlineDelayHandler->inOfflineDelayState()) return;
    dispatchAsyncManagerQueueWithBlock(
        [this, packet] { m_offlineDelayHandler->trigerOfflineDelayIfNeed(packet); });
}

void KoServerManager::sendStaticsForOffline() {
    const auto client = imsClient();
    const auto stats = statistics();
    if (!client || !stats) return;
    const auto info = client->getLastSuccessConnectInfo();
    if (!info.is_object()) return;
    const auto body = info.value("body", nlohmann::ordered_json());
    const auto trace = info.value("trace", nlohmann::ordered_json(0));
    const std::int64_t traceId = trace.is_number() ? trace.get<std::int64_t>() : 0;
    if (traceId != 0 && !body.empty() && !body.is_null()) stats->sendOfflineAlarmLog(body, traceId);
}

// ---- presence

void KoServerManager::setUserStatus(std::int32_t status, StatusResult result) {
    if (status == 2) {
        const auto user = currentLoginUser();
        koServerConnectionLog(
            LogHelper::kInfo, __LINE__,
            "异常忙碌调用堆栈：status=2, current=" + std::to_string(user ? user->statusType() : 0) +
                ", trace=" + Exception("ko::KoServerManager").callStackText());
    }
    const auto weak = weakSelf();
    dispatchAsyncManagerQueueWithBlock([this, weak, status, result = std::move(result)] {
        const auto user = currentLoginUser();
        const auto current = user ? user->statusType() : 0;
        const auto client = imsClient();
        const auto module = client ? client->userModule() : nullptr;
        if (!user || status == current || connectionStatus() != kConnectionStatusOnline || !module) {
            koServerConnectionLog(LogHelper::kInfo, __LINE__,
                                  "设置状态无效:status=" + std::to_string(status) +
                                      " self.loginUser.statusType=" + std::to_string(current) +
                                      " self.connectionStatus=" + std::to_string(connectionStatus()));
            if (result) result(Error());
            return;
        }
        auto request = std::make_shared<KoIMSUserSetStatusRequest>();
        request->setStatus(status);
        module->userSetStatusWithParam(
            request, [weak, status, result](const std::shared_ptr<KOIMSResponseObject>&, const Error& error) {
                const auto self = weak.lock();
                if (!self) return;
                self->dispatchAsyncManagerQueueWithBlock([self, status, result, error] {
                    if (error) {
                        if (result) result(error);
                        return;
                    }
                    if (status == KoBMUser::kStatusOffline) {
                        self->setCurrentUserOffine();
                    } else if (const auto u = self->currentLoginUser()) {
                        u->setStatusType(status);
                    }
                    if (result) result(Error());
                });
            });
    });
}

void KoServerManager::setCurrentUserOffine() {
    koServerConnectionLog(LogHelper::kInfo, __LINE__, "User Offine...");
    deregisterKoIMObserver();
    if (const auto user = currentLoginUser()) user->setStatusType(KoBMUser::kStatusOffline);
    setConnectionStatus(kConnectionStatusOffline);
}

// ---- server events

const std::map<std::string, std::string, std::less<>>& KoServerManager::moduleHandlerClasses() {
    static const std::map<std::string, std::string, std::less<>> table = {
        {"contact", "PersonManager"},
        {"friend", "PersonManager"},
        {"msg", "KoBMMessageService"},
        {"user", "KoBMMultiClientConsoleService"},
        {"komulitclient", "KoBMMultiClientConsoleService"},
        {"event", "PublicAccountManager"},
        {"appcenter", "PublicAccountManager"},
        {"app", "PublicAccountManager"},
        {"pin", "PublicAccountManager"},
        {"multimedia", "VoipManager"},
        {"file", "P2PFileManager"},
        {"addrinfo", "P2PFileManager"},
        {"conference", "SuperConfManager"},
        {"cm", "MessageManager"},
        {"device", "DeviceManager"},
        {"kchat", "KoChatManager"},
        {"kchatGroup", "KoChatManager"},
        {"kodns", "KoDNSManager"},
    };
    return table;
}

bool KoServerManager::isQueuedModule(std::string_view module) {
    return module == "friend" || module == "contact" || module == "cm" || module == "event";
}

std::shared_ptr<IKoServerEventHandler> KoServerManager::handlerForClass(const std::string& className) const {
    if (className == "KoBMMessageService") {
        std::lock_guard lock(m_lock);
        return m_messageService;
    }
    if (className == "KoBMMultiClientConsoleService") {
        std::lock_guard lock(m_lock);
        return m_multiClient;
    }
    const auto imp = bizFacadeImp();
    return imp ? std::dynamic_pointer_cast<IKoServerEventHandler>(imp->managerForClass(className)) : nullptr;
}

void KoServerManager::registerKoIMObserver() {
    auto table = std::make_shared<ModuleTable>();
    for (const auto& [module, className] : moduleHandlerClasses())
        (*table)[module] = handlerForClass(className);
    {
        std::lock_guard lock(m_lock);
        m_bizModules = std::move(table);
    }
    m_manualOffline = false;
    if (const auto client = imsClient())
        client->setObserver(std::weak_ptr<KOIMSObserver>(std::static_pointer_cast<KOIMSObserver>(
            std::static_pointer_cast<KoServerManager>(shared_from_this()))));
    koServerConnectionLog(LogHelper::kInfo, __LINE__, "注册消息处理模块");
}

void KoServerManager::onServerEvent(const std::shared_ptr<KOIMSEventImpl>& event) {
    if (!event) return;
    routeServerEvent(event->module(), event->function(), event->data());
}

void KoServerManager::callHandler(const std::shared_ptr<IKoServerEventHandler>& handler,
                                  const std::string& module, const std::string& function,
                                  const std::any& data) {
    try {
        handler->handleServerEvent(function, data);
    } catch (...) {
        koServerConnectionLog(LogHelper::kInfo, __LINE__,
                              "处理系统通知异常:" + module + " " + function + ": (" +
                                  Exception::fromCurrentException().reason() + ")");
    }
}

void KoServerManager::routeServerEvent(const std::string& module, const std::string& function,
                                       const std::any& data) {
    std::shared_ptr<const ModuleTable> table;
    {
        std::lock_guard lock(m_lock);
        table = m_bizModules;
    }
    std::shared_ptr<IKoServerEventHandler> handler;
    if (table) {
        if (const auto it = table->find(module); it != table->end()) handler = it->second.lock();
    }
    if (handler && handler->handlesServerEvent(function)) {
        if (isQueuedModule(module)) {
            const std::weak_ptr<KoServerManager> weak = weakSelf();
            m_eventQueue->addOperation([weak, handler, module, function, data] {
                if (const auto self = weak.lock()) self->callHandler(handler, module, function, data);
            });
        } else {
            callHandler(handler, module, function, data);
        }
        return;
    }
    if (module == "user") {
        if (const auto users = handlerForClass("UserManager"); users && users->handlesServerEvent(function)) {
            try {
                users->handleServerEvent(function, data);
                return;
            } catch (...) {
                koServerConnectionLog(LogHelper::kInfo, __LINE__,
                                      "处理系统通知异常:" + module + " " + function + ": (" +
                                          Exception::fromCurrentException().reason() + ")");
            }
        }
    }
    LogHelper::logWithLevel(LogHelper::kInfo, LogHelper::tag("KoServerManager", __LINE__),
                            "server notify not deal with:" + function + ":");
}

}  // namespace ko
