// ko::ILoginStatusSource: what the HTTP layer asks of the login manager: the
// event fired when the signed-in user's status changes (data: an
// ordered_json object with "newStatus" and "previousStatus") and whether that
// user is on line (status 1 to 4). The login manager implements it; tests hand
// in fakes.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <memory>

namespace ko {

class EventPort;

class ILoginStatusSource {
public:
    virtual ~ILoginStatusSource() = default;
    virtual std::shared_ptr<EventPort> onStatusChange() const = 0;
    virtual bool isCurrentUserOnLine() const = 0;
};

}  // namespace ko
