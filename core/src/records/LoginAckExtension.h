// LoginAckExtension: the session values of the current login.
//
// Thread affinity: none; a value type, copied in and out of the cache.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kocore {

// A plain value, copied in and out of the cache (DataCenter). Secrets: the
// session id, ztuss, ptoken, stoken, kouss and acc_token are never logged.
struct LoginAckExtension {
    static constexpr int kSessionIdChars = 36;

    int32_t keep_alive = 0;  // seconds, from the handshake's S4 stage
    int32_t sign_time = 0;   // seconds, from S4
    int32_t echo_time = 0;   // seconds, from S4
    std::string ztuss;
    std::string ptoken;
    std::string stoken;
    char sessionid[kSessionIdChars + 1] = {};  // 36 characters and a zero
    uint8_t sessionidlength = 0;               // 37 while an id is held, else 0
    std::string fail_hint;
    std::string hint_url;
    std::string need_real_name;
    std::string kouss;
    std::string acc_token;
    std::string account;

    // Forgets the session id: its first byte and its length become 0.
    void ClearSession();

    // Stores an id of exactly 36 characters (length := 37) and gives true;
    // any other id is not stored, the length becomes 0 and the result is false.
    bool setSessionId(std::string_view id);

    // Whether an id is held: the length says so and the id is not empty.
    bool hasSessionId() const { return sessionidlength > kSessionIdChars && sessionid[0] != 0; }

    // The held id, or the empty text when none is held.
    std::string sessionIdText() const;

    void dumpSelf() const;
};

}  // namespace kocore
