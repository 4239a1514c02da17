// VerifyCodeACK: the last verify answer.
//
// Thread affinity: none; a value type, copied in and out of the cache.
#pragma once

#include <string>

namespace kocore {

// A plain value, copied in and out of the cache (DataCenter). v_code is what
// the user must type: shown in logs only masked.
struct VerifyCodeACK {
    std::string type;  // the answer's "type" header
    std::string code;  // status code in decimal
    std::string v_time;
    std::string v_period;
    std::string v_code;
    std::string v_url;
    std::string lid_type;
};

}  // namespace kocore
