// LogoutCommand: the request that ends the server session.
//
// Thread affinity: the relay thread, like every command.
#pragma once

#include "IMProtocol/xmpp/BaseCommand.h"

namespace kocore {

// "login" 1.1, method "logout", no body, one header "sessionid" with the
// session id held in the login data cache (empty when none). Relay thread.
class LogoutCommand : public BaseCommand {
public:
    LogoutCommand();

protected:
    std::string createCommandBody() override;
    void setCommandHead() override;
};

}  // namespace kocore
