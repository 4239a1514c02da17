// LoginCommand: the request that signs the user in.
//
// Thread affinity: the relay thread, like every command.
#pragma once

#include "IMProtocol/xmpp/BaseCommand.h"

namespace kocore {

// "login" 7.0, method "login". Headers carry the verify-code values, the body
// is the login XML with the user's attributes and the device facts; all are
// copied from the login data cache when the text is built. Relay thread.
class LoginCommand : public BaseCommand {
public:
    LoginCommand();

    // Set for automatic logins and every later attempt: a non-empty kickout of
    // the request is then sent as "false", so a retry never pushes another
    // client of the same account off.
    void setRelogin(bool relogin) { m_relogin = relogin; }
    bool isRelogin() const { return m_relogin; }

    // md5hex(md5hex(password)); the empty text for an empty password.
    static std::string encryptPassword(const std::string& password);
    // MD5 of the bytes as 32 lowercase hexadecimal digits.
    static std::string md5(const std::string& text);

protected:
    std::string createCommandBody() override;
    void setCommandHead() override;

private:
    bool m_relogin = false;
};

}  // namespace kocore
