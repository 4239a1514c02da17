// ko::ILoginManagerForUI: what the user interface asks of the login manager.
// The login manager implements it next to its BaseManager base; until it
// does, the facade's accessor answers null.
//
// Events (each an EventPort owned by the manager; listeners run on the firing
// thread):
//   onLogin                   the user has signed in
//   onLogout                  the user signed out; no data
//   onKickedOff               data: {"reason", "clearAcc"}; only when not already kicked off
//   onStatusChange            data: {"user", "newStatus", "previousStatus"}; 5 is offline
//   onKotokenOrZtussTimeout   a reconnect was refused because the session cookie expired
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/Framework/EventPort.h"
#include "Biz/interfaces/IKoBMAppUserManager.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>

#include <memory>

namespace ko {

class ILoginManagerForUI {
public:
    virtual ~ILoginManagerForUI() = default;

    virtual std::shared_ptr<EventPort> onLogin() const = 0;
    virtual std::shared_ptr<EventPort> onLogout() const = 0;
    virtual std::shared_ptr<EventPort> onKickedOff() const = 0;
    virtual std::shared_ptr<EventPort> onStatusChange() const = 0;
    virtual std::shared_ptr<EventPort> onKotokenOrZtussTimeout() const = 0;

    // A signed-in user object exists: the main window has been reached.
    virtual bool isInMainWindow() const = 0;
    // Kicked off, until the next successful sign-in or status change.
    virtual bool isKickedOff() const = 0;
    // The signed-in user's status counts as online (1 to 4); false without one.
    virtual bool isOnLine() const = 0;
    // Ends the session (enterprise account, server session, user observers)
    // and fires onLogout without data.
    virtual void logout() = 0;

    // ---- the end of a session
    using ReloginCallback =
        std::function<void(const nlohmann::ordered_json& data, const std::optional<Error>& error)>;
    // Stores the session-cookie time-out sign under "KO_KICK_ZTUSS_TIMEOUT_50".
    virtual void setZtussTimeoutSign(bool timedOut) = 0;
    // Signs in again with the status the user had before. While a connection
    // attempt runs it only logs and never calls `callback`.
    virtual void reloginByLastUserStatus(ReloginCallback callback) = 0;
    // The signed-in user's id; 0 before login.
    virtual std::int64_t currentUserId() const = 0;
    // The saved-account store; null while it does not exist.
    virtual std::shared_ptr<IKoBMAppUserManager> appUserManager() const = 0;
};

}  // namespace ko
