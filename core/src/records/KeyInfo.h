// KeyInfo: the two user keys derived from a user-query answer.
//
// Thread affinity: none; a value type, copied in and out of the cache.
#pragma once

#include <string>

namespace kocore {

// A plain value, copied in and out of the cache (DataCenter). Both keys are
// secrets: never logged.
struct KeyInfo {
    std::string userquerykey0;
    std::string userquerykey1;

    void dumpSelf() const;
};

}  // namespace kocore
