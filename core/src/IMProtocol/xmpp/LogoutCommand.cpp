// The logout request, sent when the user ends a session; it is never awaited.
// It names the session by its id, which is a credential and stays out of the log.
#include "IMProtocol/xmpp/LogoutCommand.h"

#include "records/DataCenter.h"
#include "util/KoCoreLog.h"

namespace kocore {

LogoutCommand::LogoutCommand() : BaseCommand("login", "logout", "1.1") {}

std::string LogoutCommand::createCommandBody() {
    return std::string();
}

void LogoutCommand::setCommandHead() {
    const std::string id =
        DataCenter::extension().read([](const LoginAckExtension& ext) { return ext.sessionIdText(); });
    addCommandHead("sessionid", id);
    PrintLogI("\nLogoutCommand: logout command built, session id %s", id.empty() ? "none" : "held");
}

}  // namespace kocore
