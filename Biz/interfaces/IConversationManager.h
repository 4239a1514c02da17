// ko::IConversationManager: what the business framework asks of the
// conversation manager. The conversation manager implements it next to its
// BaseManager base; until it exists, tests register fakes under its class name.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/interfaces/IKoBMBaseCharacter.h"

#include <memory>

namespace ko {

class IConversationManager {
public:
    virtual ~IConversationManager() = default;

    // The character that stands for the message box in the conversation list.
    virtual std::shared_ptr<IKoBMBaseCharacter> getMessageBoxNotifyCharacter() = 0;
};

}  // namespace ko
