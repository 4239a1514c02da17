// ko::IChatManager: the chat manager of the user interface (chat window and
// chat session), as the shell uses it.
//
// Thread affinity: main thread only.
#pragma once

#include "Biz/interfaces/IKoBMBaseCharacter.h"

#include <memory>

namespace ko {

class IChatManager {
public:
    virtual ~IChatManager() = default;

    // Opens the chat with `target` and makes it the active chat of the main
    // window; with null it fires the chat-activated event without a target,
    // on which the main window comes to the front.
    virtual void startChat(const std::shared_ptr<IKoBMBaseCharacter>& target) = 0;
};

}  // namespace ko
