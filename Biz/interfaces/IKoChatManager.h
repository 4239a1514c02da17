// ko::IKoChatManager: what the business framework asks of the group-chat
// manager. The group-chat manager implements it next to its BaseManager base;
// until it exists, tests register fakes under its class name.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/interfaces/IKoBMBaseCharacter.h"

#include <cstdint>
#include <memory>

namespace ko {

class IKoChatManager {
public:
    virtual ~IKoChatManager() = default;

    // The cached group chat, or null.
    virtual std::shared_ptr<IKoBMBaseCharacter> getCachedGroupById(std::int64_t groupId) = 0;
    // The group chat (null for id 0): the cached one when complete, else loaded again.
    virtual std::shared_ptr<IKoBMBaseCharacter> getGroupById(std::int64_t groupId) = 0;
    // Forgets which public-account and group lists were loaded (the user went offline).
    virtual void clearPublicAndGroupIdLoadedMark() = 0;
    // Tells the group's listeners that the portrait changed (onGroupChanged,
    // "changeField": ["portrait"]).
    virtual void notifyPortraitUpdate(std::int64_t /*groupId*/) {}
};

}  // namespace ko
