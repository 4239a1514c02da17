// ko::PublicAccountWait: asks the public-account manager for an account and
// waits for its answer on the calling thread, at most a bounded time.
//
// The manager answers at once from its cache or for a robot's id, otherwise
// when the server does; an answer that never comes (the manager gone, the
// request lost) would hold the caller for ever, so the wait ends after the
// time-out with no account and a WARNING. An answer that comes later is
// dropped safely.
//
// Thread affinity: blocks the calling thread; never call it on the thread or
// queue that delivers the manager's answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace ko {

class IKoBMBaseCharacter;
class IPublicAccountManager;

class PublicAccountWait {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{15000};

    PublicAccountWait() = delete;

    // The account, or null on an error, with no manager or after `timeout`.
    static std::shared_ptr<IKoBMBaseCharacter> getPubById(
        const std::shared_ptr<IPublicAccountManager>& manager, std::int64_t accountId,
        std::chrono::milliseconds timeout = kDefaultTimeout);
};

}  // namespace ko
