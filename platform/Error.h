// ko::Error: the error value of every layer above the IM core.
//
// A plain value (copyable between queues): a domain naming who raised it, a
// numeric code the caller can act on, a message for logs and people, and a
// free-form userInfo dictionary for details. An Error with code 0 and an empty
// domain means "no error"; see isError().
//
// The code is read together with the domain. The bands a code falls in:
//
//   0              success; with an empty domain, no error at all.
//   negative       local: the request never reached the server or got no
//                  usable answer. The IM client (Biz/IMS) raises -1 (link down,
//                  domain "Server"; unreadable answer) and -100 (time-out,
//                  kKOIMSTimeoutErrorDomain).
//   1 to 99        a local component's own numbered failures, each in a domain
//                  of its own ("Deployment", "UserSettingsFile", the test
//                  peers' "ImServerAccounts" / "ImServerKeys").
//   100 to 999     HTTP-like answer codes of the IM server (200 ok, 4xx refused,
//                  5xx server trouble), in kKOIMSModuleErrorDomain; the IM
//                  core's login answers share this band (KoCoreLoginCode in
//                  core/include/KoCoreTypes.h).
//   256, 512, 513, 3840
//                  file and JSON failures numbered as the platform's file and
//                  JSON errors (LogHelper's settings domain, "ko.json").
//   100001 and up  the IM core's own codes, reported through its callbacks:
//                  login results (100001 link failed, 16777722 and 20121107
//                  time-outs; KoCoreLoginCode) and events 1000005-1000020
//                  (KoCoreEventCode).
//
// User-facing texts for server answers of business operations come from
// ko::ErrorInfo (Biz/Common/ErrorInfo.h), keyed by an area tag (multiples of
// 1000 from 10000000 up) plus the answer code; a negative code there maps to
// the network or offline text. A new local failure takes a negative code or a
// domain of its own, never a server answer code.
//
// Thread affinity: none; a value type.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace ko {

struct Error {
    std::string domain;
    int code = 0;
    std::string message;
    nlohmann::ordered_json userInfo = nlohmann::ordered_json::object();

    Error() = default;
    Error(std::string domain, int code, std::string message = {},
          nlohmann::ordered_json userInfo = nlohmann::ordered_json::object())
        : domain(std::move(domain)), code(code), message(std::move(message)), userInfo(std::move(userInfo)) {}

    bool isError() const { return code != 0 || !domain.empty(); }
    explicit operator bool() const { return isError(); }

    // "domain(code): message", for log lines.
    std::string describe() const;

    friend bool operator==(const Error& a, const Error& b) {
        return a.domain == b.domain && a.code == b.code && a.message == b.message && a.userInfo == b.userInfo;
    }
};

}  // namespace ko
