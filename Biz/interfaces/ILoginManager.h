// ko::ILoginManager: what other parts ask of the login manager. The login
// manager implements it; until it exists, tests hand in fakes.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <cstdint>

namespace ko {

class ILoginManager {
public:
    virtual ~ILoginManager() = default;

    // A new message id from the IM client: the current time in milliseconds
    // shifted left by 20 bits. Never fails.
    virtual std::uint64_t generateSBaseMsgId() = 0;
    // The type of the current login form (reported to the IM core as the
    // device fact "lt"); 0 without one.
    virtual std::int64_t loginType() const = 0;
};

}  // namespace ko
