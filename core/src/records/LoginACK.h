// LoginACK: the last login answer, as kept in the login data cache.
//
// Thread affinity: none; a value type, copied in and out of the cache.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kocore {

// A plain value, copied in and out of the cache (DataCenter).
struct LoginACK {
    std::string ack_code;  // status code in decimal
    std::string imid;
    std::string server_time;  // seconds, corrected for half the transit
    std::string first_use;
    std::string visible_ip;
    std::string zantoer;
    std::string zantoer_info;
    std::string domain;                // never filled by the core
    std::string port;                  // never filled by the core
    std::string redirect_times;        // never filled by the core
    std::array<uint8_t, 16> s4seed{};  // link key seed at the answer: secret, never logged
    int64_t logid = 0;

    void dumpSelf() const;
};

}  // namespace kocore
