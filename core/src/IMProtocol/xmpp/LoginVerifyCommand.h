// LoginVerifyCommand: the verify request that checks the account before login.
//
// Thread affinity: the relay thread, like every command.
#pragma once

#include "IMProtocol/xmpp/BaseCommand.h"

namespace kocore {

// "security" 3.0, method "verify", no body; the headers come from the login
// data cache's verify request, copied when the text is built. Relay thread.
class LoginVerifyCommand : public BaseCommand {
public:
    LoginVerifyCommand();

protected:
    std::string createCommandBody() override;
    void setCommandHead() override;
};

}  // namespace kocore
