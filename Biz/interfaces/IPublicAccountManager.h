// ko::IPublicAccountManager: what the business framework asks of the
// public-account manager. The public-account manager implements it next to its
// BaseManager base; until it exists, tests register fakes under its class name.
//
// Thread affinity: implementations answer from any thread; completions come on
// the manager's own threads.
#pragma once

#include "Biz/interfaces/IKoBMBaseCharacter.h"
#include "platform/Error.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ko {

class IPublicAccountManager {
public:
    using PubCallback = std::function<void(std::shared_ptr<IKoBMBaseCharacter> account, const Error& error)>;

    virtual ~IPublicAccountManager() = default;

    // The cached public account, or null.
    virtual std::shared_ptr<IKoBMBaseCharacter> getCachedPubById(std::int64_t accountId) = 0;
    // Answers at once from the cache, at once with an error ("Lost Robot", -1)
    // for a robot's id, otherwise when the server's answer arrives. The
    // callback is not called if the manager is gone by then.
    virtual void getPubById(std::int64_t accountId, PubCallback callback) = 0;
    // Tells the account's listeners that the portrait changed (onPubChanged,
    // "changeField": ["portrait"]); the id is an account's or an app's agent id.
    virtual void notifyPortraitUpdate(std::int64_t /*accountId*/) {}
    // Robots have the uids 4,100,000,000 up to (not including) 4,110,000,000.
    static constexpr std::int64_t kFirstRobotUid = 4100000000LL;
    static constexpr std::int64_t kEndRobotUid = 4110000000LL;
    virtual bool isCharacterRobot(std::int64_t uid) const {
        return uid >= kFirstRobotUid && uid < kEndRobotUid;
    }
};

}  // namespace ko
