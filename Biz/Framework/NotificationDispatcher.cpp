// The dispatcher observes each name of its map with a function that holds the
// (immutable) map, never the dispatcher itself: the notification centre may
// still call an observer once after it was removed, and that call must not
// reach a destroyed dispatcher.
#include "Biz/Framework/NotificationDispatcher.h"

#include "platform/PlatformLog.h"

#include <utility>

namespace ko {
namespace {

std::shared_ptr<const NotificationDispatcher::HandlerMap> makeMap(
    const std::vector<std::shared_ptr<INotificationHandler>>& handlers) {
    auto map = std::make_shared<NotificationDispatcher::HandlerMap>();
    for (const auto& handler : handlers) {
        if (!handler) {
            PlatformLog::warning("NotificationDispatcher", "ignoring a missing notification handler");
            continue;
        }
        (*map)[handler->getName()] = handler;
    }
    return map;
}

}  // namespace

NotificationDispatcher::NotificationDispatcher(
    const std::vector<std::shared_ptr<INotificationHandler>>& handlers, NotificationCenter& center)
    : m_center(center), m_handlers(makeMap(handlers)) {}

NotificationDispatcher::~NotificationDispatcher() {
    unregisterNotificationHandlers();
}

void NotificationDispatcher::registerNotificationHandlers() {
    std::lock_guard lock(m_lock);
    if (!m_tokens.empty()) return;
    for (const auto& [name, handler] : *m_handlers) {
        m_tokens.push_back(
            m_center.addObserver(name, [handlers = m_handlers](const Notification& notification) {
                dispatch(*handlers, notification);
            }));
    }
}

void NotificationDispatcher::unregisterNotificationHandlers() {
    std::vector<NotificationCenter::Token> tokens;
    {
        std::lock_guard lock(m_lock);
        tokens.swap(m_tokens);
    }
    for (const auto token : tokens) m_center.removeObserver(token);
}

bool NotificationDispatcher::isRegistered() const {
    std::lock_guard lock(m_lock);
    return !m_tokens.empty();
}

void NotificationDispatcher::handleNotification(const Notification& notification) const {
    dispatch(*m_handlers, notification);
}

void NotificationDispatcher::dispatch(const HandlerMap& handlers, const Notification& notification) {
    const auto it = handlers.find(notification.name);
    if (it != handlers.end()) it->second->handleNotification(notification);
}

}  // namespace ko
