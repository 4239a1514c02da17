// KickoutNotify: the last kick-out notice, as kept in the login data cache.
//
// Thread affinity: none; a value type, copied in and out of the cache.
#pragma once

#include <cstdint>
#include <string>

namespace kocore {

// A plain value, copied in and out of the cache (DataCenter).
struct KickoutNotify {
    std::string method;  // "kickout"
    std::string reason;
    std::string from_plat;
    std::string clear_acc;
    int64_t logid = 0;

    void dumpSelf() const;
};

}  // namespace kocore
