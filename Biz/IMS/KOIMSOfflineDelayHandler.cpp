// Holding back the core's offline report for a short link drop.
#include "Biz/IMS/KOIMSOfflineDelayHandler.h"

#include "Biz/Framework/CancelOperationQueue.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/NotificationCenter.h"

#include <algorithm>

namespace ko {

namespace {

void offlineDelayLog(const char* function, int line, const std::string& text) {
    LogHelper::logWithLevel(LogHelper::kInfo, LogHelper::tag(function, line), text);
}

std::string offlineDelayDescribe(const KOIMSUserStateChange& change) {
    std::string text = "{state=" + std::to_string(change.state) + ", error=" + std::to_string(change.error);
    if (change.offlineDelay) text += std::string(", offlineDelay=") + (*change.offlineDelay ? "1" : "0");
    return text + "}";
}

}  // namespace

std::shared_ptr<KOIMSOfflineDelayHandler> KOIMSOfflineDelayHandler::create(
    std::weak_ptr<IKoServerManager> serverManager, std::weak_ptr<IStatisticManager> statistics,
    std::shared_ptr<Clock> clock, NotificationCenter* center) {
    std::shared_ptr<KOIMSOfflineDelayHandler> handler(
        new KOIMSOfflineDelayHandler(std::move(serverManager), std::move(statistics), std::move(clock),
                                     center ? *center : NotificationCenter::defaultCenter()));
    std::weak_ptr<KOIMSOfflineDelayHandler> weak = handler;
    handler->m_observerToken =
        handler->m_center.addObserver(kTrigerOfflineDelayNotification, [weak](const Notification&) {
            if (const auto self = weak.lock()) self->trigerOfflineDelay();
        });
    return handler;
}

KOIMSOfflineDelayHandler::KOIMSOfflineDelayHandler(std::weak_ptr<IKoServerManager> serverManager,
                                                   std::weak_ptr<IStatisticManager> statistics,
                                                   std::shared_ptr<Clock> clock, NotificationCenter& center)
    : m_serverManager(std::move(serverManager)),
      m_statistics(std::move(statistics)),
      m_center(center),
      m_offlineDelayTimer(std::make_unique<CancelOperationQueue>(clock)),
      m_trigerOfflineTimer(std::make_unique<CancelOperationQueue>(clock)) {}

KOIMSOfflineDelayHandler::~KOIMSOfflineDelayHandler() {
    m_center.removeObserver(m_observerToken);
    m_offlineDelayTimer->cancelAllDispatchBlock();
    m_trigerOfflineTimer->cancelAllDispatchBlock();
}

const KOIMSOfflineDelayHandler::Mapping& KOIMSOfflineDelayHandler::trigerOfflineDelayMapping() {
    static const Mapping mapping = {
        {"friend",
         {"find", "block", "delete", "add", "delete_multi_team", "create_multi_team", "modify_multi_team"}},
        {"user", {"list_append", "set_vip", "list_item_delete", "list_item_modify"}},
        {"msg",
         {"tmsg_request", "msg_request", "msg_delete", "contact_delete", "verify_read_ack", "msg_cancel",
          "receipt_detail", "msg_receipt_ack"}},
        {"kchat",
         {"create", "add_member", "join", "delete_member", "quit", "add_manager", "delete_manager",
          "set_info", "set_card", "set_personal", "set_msg_scheme", "transfer", "disband"}},
        {"voice", {"asr"}},
        {"conference", {"create", "join", "cancel", "reject", "leave", "add_member", "query_conf"}},
        {"multimedia",
         {"create", "create_pstn", "reject", "join", "cancel", "leave", "query_confsta", "query_conf_list",
          "add_member", "query_conf", "query_usrconf", "get_member", "status", "id_alloc", "manage"}},
        {"device", {"event"}},
    };
    return mapping;
}

void KOIMSOfflineDelayHandler::setUserInfoLocked(std::optional<KOIMSUserStateChange> userInfo) {
    m_canTrigerOffline = userInfo.has_value();
    m_userInfo = std::move(userInfo);
}

void KOIMSOfflineDelayHandler::recordUserInfo(const std::optional<KOIMSUserStateChange>& userInfo) {
    bool wasHeld = false;
    {
        std::lock_guard lock(m_lock);
        wasHeld = m_userInfo.has_value();
    }
    if (!userInfo && wasHeld) {
        offlineDelayLog(__PRETTY_FUNCTION__, __LINE__, "断网延时---KoCore自动重连成功,退出断网延时状态");
        sendStaticsWithResult(kLinkBack);
    }
    const auto server = m_serverManager.lock();
    const bool deliverNow = userInfo && server && (!server->isNetworkAvailable() || server->isInSleepMode());
    // Either way a delay that ran ends here: neither of its waits may fire later.
    m_offlineDelayTimer->cancelAllDispatchBlock();
    m_trigerOfflineTimer->cancelAllDispatchBlock();
    if (deliverNow) {
        offlineDelayLog(__PRETTY_FUNCTION__, __LINE__, "断网延时---本地无网或休眠直接抛通知...");
        NotifyOfflineBlock block;
        {
            std::lock_guard lock(m_lock);
            setUserInfoLocked(std::nullopt);
            block = m_notifyOfflineBlock;
        }
        if (block) block(userInfo);
        return;
    }
    {
        std::lock_guard lock(m_lock);
        setUserInfoLocked(userInfo);
    }
    if (!userInfo) return;
    offlineDelayLog(
        __PRETTY_FUNCTION__, __LINE__,
        "断网延时---收到KoCore断网通知，进入10秒超时等待阶段 userInfo:" + offlineDelayDescribe(*userInfo));
    std::weak_ptr<KOIMSOfflineDelayHandler> weak = weak_from_this();
    m_offlineDelayTimer->dispatchAfter(kOfflineDelaySeconds, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        offlineDelayLog(__PRETTY_FUNCTION__, __LINE__, "断网延时---10秒等待超时");
        self->notifyOffline(kTimedOut);
    });
}

bool KOIMSOfflineDelayHandler::inOfflineDelayState() const {
    std::lock_guard lock(m_lock);
    return m_userInfo.has_value();
}

void KOIMSOfflineDelayHandler::trigerOfflineDelayIfNeed(const std::shared_ptr<KOIMSPacket>& packet) {
    if (!packet) return;
    {
        std::lock_guard lock(m_lock);
        if (!m_canTrigerOffline || !m_userInfo) return;
    }
    const auto cmd = packet->wsCmd();
    if (cmd.empty()) return;
    const auto methods = trigerOfflineDelayMapping().find(cmd);
    if (methods == trigerOfflineDelayMapping().end() || methods->second.empty()) return;
    const auto method = packet->getStringHeader("method", "");
    if (method.empty()) return;
    if (std::find(methods->second.begin(), methods->second.end(), method) != methods->second.end())
        trigerOfflineDelay();
}

void KOIMSOfflineDelayHandler::trigerOfflineDelay() {
    {
        std::lock_guard lock(m_lock);
        if (!m_userInfo || !m_canTrigerOffline) return;
        m_canTrigerOffline = false;
    }
    m_trigerOfflineTimer->cancelAllDispatchBlock();
    offlineDelayLog(__PRETTY_FUNCTION__, __LINE__,
                    "断网延时---用户手动操作触发断网延时，进入1秒超时等待阶段");
    std::weak_ptr<KOIMSOfflineDelayHandler> weak = weak_from_this();
    m_trigerOfflineTimer->dispatchAfter(kTrigerDelaySeconds, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        offlineDelayLog(__PRETTY_FUNCTION__, __LINE__, "断网延时---1秒等待超时");
        self->notifyOffline(kUserTriggered);
    });
}

void KOIMSOfflineDelayHandler::notifyOffline(std::uint32_t code) {
    std::optional<KOIMSUserStateChange> held;
    NotifyOfflineBlock block;
    {
        std::lock_guard lock(m_lock);
        if (!m_userInfo) return;
        held = std::move(m_userInfo);
        setUserInfoLocked(std::nullopt);
        block = m_notifyOfflineBlock;
    }
    offlineDelayLog(__PRETTY_FUNCTION__, __LINE__, "断网延时---使用缓存的KoCore状态数据，通知上层掉线");
    sendStaticsWithResult(code);
    if (block) block(held);
}

void KOIMSOfflineDelayHandler::sendStaticsWithResult(std::uint32_t code) {
    if (const auto statistics = m_statistics.lock())
        statistics->sendCommonEventLog(kStatisticEvent, {{"result", code}});
}

std::optional<KOIMSUserStateChange> KOIMSOfflineDelayHandler::userInfo() const {
    std::lock_guard lock(m_lock);
    return m_userInfo;
}

bool KOIMSOfflineDelayHandler::canTrigerOffline() const {
    std::lock_guard lock(m_lock);
    return m_canTrigerOffline;
}

KOIMSOfflineDelayHandler::NotifyOfflineBlock KOIMSOfflineDelayHandler::notifyOfflineBlock() const {
    std::lock_guard lock(m_lock);
    return m_notifyOfflineBlock;
}

void KOIMSOfflineDelayHandler::setNotifyOfflineBlock(NotifyOfflineBlock block) {
    std::lock_guard lock(m_lock);
    m_notifyOfflineBlock = std::move(block);
}

}  // namespace ko
