// ko::IKoServerManager: what the business framework asks of the server
// session manager (the manager that owns the IM session of the signed-in
// user). The server session manager implements it next to its BaseManager
// base; until it exists, tests register fakes under its class name.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/interfaces/IKoBMMessageService.h"
#include "Biz/interfaces/IKoBMUser.h"

#include <memory>

namespace ko {

class KOIMServer;
class KoBMContext;

class IKoServerManager {
public:
    virtual ~IKoServerManager() = default;

    // The signed-in user; null before login.
    virtual std::shared_ptr<IKoBMUser> loginUser() const = 0;
    // The IM protocol client of the session, or null.
    virtual std::shared_ptr<KOIMServer> koIMSServer() const = 0;
    // The session's message service, or null.
    virtual std::shared_ptr<IKoBMMessageService> messageService() const = 0;
    // The signed-in user's per-user context; null until it is built at login.
    virtual std::shared_ptr<KoBMContext> loginUserContext() const = 0;
    // The character that stands for the IM system (character type 1).
    virtual std::shared_ptr<IKoBMBaseCharacter> system() const = 0;
    // Destroys every connection pool of the signed-in user's database.
    virtual void cleanUpDb() = 0;
    // The last company-network detection: 0 unknown (running or never run),
    // 1 reachable, 2 not reachable.
    virtual int getInnerNetworkStatus() const = 0;
    // Whether the computer has a usable network connection now.
    virtual bool isNetworkAvailable() const = 0;
    // Whether the computer is asleep (or about to sleep).
    virtual bool isInSleepMode() const = 0;
};

}  // namespace ko
