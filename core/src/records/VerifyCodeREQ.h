// VerifyCodeREQ: the values of the verify command's header lines.
//
// Thread affinity: none; a value type, copied in and out of the cache.
#pragma once

#include <string>

namespace kocore {

// A plain value, copied in and out of the cache (DataCenter). ztuss is a
// secret: never logged.
struct VerifyCodeREQ {
    std::string type;
    std::string lid;  // the login name
    std::string uid;
    std::string friend_;  // "friend" on the wire; never filled by the core
    std::string is_dpass;
    std::string uid2;  // never filled by the core
    std::string lid_type;
    std::string ztuss;
};

}  // namespace kocore
