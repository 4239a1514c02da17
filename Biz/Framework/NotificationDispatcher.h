// ko::NotificationDispatcher: routes notification-centre notifications to one handler per name.
//
// Made with its handlers, in order; each is filed under the name its getName()
// returns (a later handler of the same name replaces an earlier one). The
// application creates it when launching has finished and registers it, and
// unregisters it when it terminates; destruction unregisters too. Handlers run
// on the posting thread. registerNotificationHandlers() and
// unregisterNotificationHandlers() are safe from any thread; the registrations
// keep the handlers alive, not the dispatcher, so a post racing the
// dispatcher's destruction reaches a live handler.
#pragma once

#include "Biz/Framework/INotificationHandler.h"
#include "platform/NotificationCenter.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ko {

class NotificationDispatcher {
public:
    using HandlerMap = std::map<std::string, std::shared_ptr<INotificationHandler>>;

    explicit NotificationDispatcher(const std::vector<std::shared_ptr<INotificationHandler>>& handlers,
                                    NotificationCenter& center = NotificationCenter::defaultCenter());
    ~NotificationDispatcher();
    NotificationDispatcher(const NotificationDispatcher&) = delete;
    NotificationDispatcher& operator=(const NotificationDispatcher&) = delete;

    const HandlerMap& notificationHandlerMap() const { return *m_handlers; }

    // Observes every name of the map, from any sender. Registering again changes nothing.
    void registerNotificationHandlers();
    void unregisterNotificationHandlers();
    bool isRegistered() const;

    // Passes the notification to the handler of its name; an unknown name does nothing.
    void handleNotification(const Notification& notification) const;

private:
    static void dispatch(const HandlerMap& handlers, const Notification& notification);

    NotificationCenter& m_center;
    const std::shared_ptr<const HandlerMap> m_handlers;
    mutable std::mutex m_lock;
    std::vector<NotificationCenter::Token> m_tokens;  // empty while not registered
};

}  // namespace ko
