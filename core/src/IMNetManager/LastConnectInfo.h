// LastConnectInfo: the address the link last reached and, after a close with
// a system error, why it closed. A plain value with its JSON text.
//
// Thread affinity: none; a value type.
#pragma once

#include <cstdint>
#include <string>

namespace kocore {

struct LastConnectInfo {
    int32_t port = 0;
    int32_t ecode = 0;            // the system error's value
    int32_t ko_code = 0;          // the racer's close code
    int32_t error_condition = 0;  // the system error's default condition
    std::string ip;
    std::string emsg = "No Msg";  // the system error's message

    // {"login_info": {"ip", "port", "emsg", "ecode", "ko_code",
    // "error_condition"}} as indented JSON with every value a string.
    std::string serializeToString() const;
};

}  // namespace kocore
