// The log dumps of the login data cache's records and the session-id rules of
// LoginAckExtension. Dumps show what helps to follow a login; every secret
// (session id, cookies, tokens, user keys, the key seed) is written as
// "******" or left out, whatever the log level.
#include "records/KeyInfo.h"
#include "records/KickoutNotify.h"
#include "records/LoginACK.h"
#include "records/LoginAckExtension.h"

#include "util/KoCoreLog.h"

#include "platform/SecretMask.h"

#include <cstring>

namespace kocore {

namespace {
const std::string kMasked(ko::SecretMask::kMasked);
}

void LoginACK::dumpSelf() const {
    PrintLogI("\nLoginACK");
    PrintLogI("\n--ack_code: %s", ack_code.c_str());
    PrintLogI("\n--imid: %s", imid.c_str());
    PrintLogI("\n--server_time: %s", server_time.c_str());
    PrintLogI("\n--first_use: %s", first_use.c_str());
    PrintLogD("\n--visible_ip: %s", visible_ip.c_str());
    PrintLogI("\n--zantoer: %s", zantoer.c_str());
    PrintLogI("\n--zantoer_info: %s", zantoer_info.c_str());
    PrintLogD("\n--domain: %s", domain.c_str());
    PrintLogI("\n--port: %s", port.c_str());
    PrintLogI("\n--redirect_times: %s", redirect_times.c_str());
}

void KickoutNotify::dumpSelf() const {
    PrintLogI("\nKickoutNotify");
    PrintLogI("\n --method: %s", method.c_str());
    PrintLogI("\n --reason: %s", reason.c_str());
    PrintLogI("\n --from_plat: %s", from_plat.c_str());
    PrintLogI("\n --clear_acc: %s", clear_acc.c_str());
}

void KeyInfo::dumpSelf() const {
    PrintLogD("\nKeyInfo");
    PrintLogD("\n --userquerykey0:  %s", kMasked.c_str());
    PrintLogD("\n --userquerykey1:  %s", kMasked.c_str());
}

void LoginAckExtension::ClearSession() {
    sessionid[0] = 0;
    sessionidlength = 0;
}

bool LoginAckExtension::setSessionId(std::string_view id) {
    if (id.size() != kSessionIdChars) {
        sessionidlength = 0;  // the old bytes stay, but no id is held
        return false;
    }
    std::memcpy(sessionid, id.data(), kSessionIdChars);
    sessionid[kSessionIdChars] = 0;
    sessionidlength = kSessionIdChars + 1;
    return true;
}

std::string LoginAckExtension::sessionIdText() const {
    if (!hasSessionId()) return std::string();
    return std::string(sessionid, strnlen(sessionid, kSessionIdChars));
}

void LoginAckExtension::dumpSelf() const {
    PrintLogI("\nLoginAckExtension");
    PrintLogI("\n --keep_alive: %d", keep_alive);
    PrintLogI("\n --sign_time: %d", sign_time);
    PrintLogI("\n --echo_time: %d", echo_time);
    PrintLogD("\n --sessionid: %s", kMasked.c_str());
}

}  // namespace kocore
