// ko::INotificationHandler: the handler of one notification-centre notification, routed by
// NotificationDispatcher.
//
// handleNotification() runs on the thread that posts the notification.
#pragma once

#include "platform/NotificationCenter.h"

#include <string>

namespace ko {

class INotificationHandler {
public:
    virtual ~INotificationHandler() = default;

    // The notification name this handler answers; constant for the handler's life.
    virtual std::string getName() const = 0;
    virtual void handleNotification(const Notification& notification) = 0;
};

}  // namespace ko
