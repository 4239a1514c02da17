// ko::IPersonManager: what the business framework asks of the person manager.
// The person manager implements it next to its BaseManager base; until it
// exists, tests register fakes under its class name.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/interfaces/IKoBMBaseCharacter.h"

#include <cstdint>
#include <memory>

namespace ko {

class IPersonManager {
public:
    virtual ~IPersonManager() = default;

    // The cached person, or null.
    virtual std::shared_ptr<IKoBMBaseCharacter> getCachedPersonById(std::int64_t uid) = 0;
    // Null for a robot's id; otherwise the cached person, or the person
    // retrieved and cached.
    virtual std::shared_ptr<IKoBMBaseCharacter> getMessagePersonById(std::int64_t uid) = 0;
    // The person from the cache, the store or the server.
    virtual std::shared_ptr<IKoBMBaseCharacter> getPersonById(std::int64_t uid) = 0;
    // Tells the person's listeners that the portrait changed (onPersonChanged,
    // "changeField": ["portrait"]).
    virtual void notifyPortraitUpdate(std::int64_t /*personId*/) {}
};

}  // namespace ko
