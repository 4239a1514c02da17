// ko::KoIMSLoginInfo: what a login granted (ids, tokens) or, on a refusal,
// the hints to show. Filled by the core's login and state callbacks; fields
// not filled stay 0 or empty.
//
// Thread affinity: none; a plain value.
#pragma once

#include <cstdint>
#include <string>

namespace ko {

struct KoIMSLoginInfo {
    std::uint64_t imid = 0;
    std::uint32_t zantoer = 0;  // non-zero: an employee of the maker
    std::int32_t lidType = 0;
    std::uint32_t visibleIp = 0;  // the client's address as the server sees it
    std::string account;
    std::string ztuss;  // session cookie: secret
    std::string ptoken;
    std::string stoken;
    std::string koUss;
    std::string accToken;
    std::string failHint;
    std::string hintUrl;
    std::string hint_need_real_name;
};

}  // namespace ko
