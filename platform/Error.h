// ko::Error: the error value of every layer above the IM core.
//
// A plain value (copyable between queues): a domain naming who raised it, a
// numeric code the caller can act on, a message for logs and people, and a
// free-form userInfo dictionary for details. An Error with code 0 and an empty
// domain means "no error"; see isError().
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
        : domain(std::move(domain)), code(code), message(std::move(message)),
          userInfo(std::move(userInfo)) {}

    bool isError() const { return code != 0 || !domain.empty(); }
    explicit operator bool() const { return isError(); }

    // "domain(code): message", for log lines.
    std::string describe() const;

    friend bool operator==(const Error& a, const Error& b) {
        return a.domain == b.domain && a.code == b.code && a.message == b.message &&
               a.userInfo == b.userInfo;
    }
};

}  // namespace ko
