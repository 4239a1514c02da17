// ko::IConversationManager: what the business framework asks of the
// conversation manager. The conversation manager implements it next to its
// BaseManager base; until it exists, tests register fakes under its class name.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/interfaces/IKoBMBaseCharacter.h"

#include <cstdint>
#include <memory>

namespace ko {

// What the preferences touch of a conversation.
class IKoBMConversation {
public:
    virtual ~IKoBMConversation() = default;
    // Base message id of the last read message.
    virtual void setLastRead_s_basemsgid(std::uint64_t value) = 0;
    // The conversation was deleted from the list.
    virtual void setDeleteFlag(bool value) = 0;
};

class IConversationManager {
public:
    virtual ~IConversationManager() = default;

    // The character that stands for the message box in the conversation list.
    virtual std::shared_ptr<IKoBMBaseCharacter> getMessageBoxNotifyCharacter() = 0;
    // The group assistant's conversation, or null when there is none.
    virtual std::shared_ptr<IKoBMConversation> getGroupAssistantConversation() { return nullptr; }
};

}  // namespace ko
