// ko::IKoBMMessageService: what the business framework asks of the session's
// message service. The message service implements it; until it exists, tests
// hand in fakes.
//
// Thread affinity: implementations answer from any thread; completions may
// come on any thread.
#pragma once

#include "Biz/interfaces/IKoBMMessage.h"
#include "platform/Error.h"

#include <functional>
#include <memory>
#include <string>

namespace ko {

class IKoBMBaseCharacter;

// The per-chat objects of the message service, as far as the framework sees
// them: each is bound to one character.
class IKoBMChatContext {
public:
    virtual ~IKoBMChatContext() = default;
    virtual std::shared_ptr<IKoBMBaseCharacter> chatCharacter() const = 0;
};

class IKoBMChat {
public:
    virtual ~IKoBMChat() = default;
    virtual std::shared_ptr<IKoBMBaseCharacter> chatCharacter() const = 0;
};

class IKoBMMessageService {
public:
    virtual ~IKoBMMessageService() = default;

    // Whether the user's store already holds this message (for a system
    // message: same server base id, type, addressee and content parameters).
    virtual bool isSameSystem(const std::shared_ptr<IKoBMMessage>& message) = 0;
    // Handles the message as newly received from `source` (stores it, tells
    // the views); the completion gets an error when handling failed, else
    // an empty one.
    virtual void receivedMessage(const std::shared_ptr<IKoBMMessage>& message, const std::string& source,
                                 std::function<void(const Error&)> callback) = 0;
    // A new chat context, and a new chat, bound to the character; every call
    // makes a new one. Services that keep no chats answer null.
    virtual std::shared_ptr<IKoBMChatContext> getChatContextByCharacter(
        const std::shared_ptr<IKoBMBaseCharacter>& /*character*/) {
        return nullptr;
    }
    virtual std::shared_ptr<IKoBMChat> getChatByCharacter(
        const std::shared_ptr<IKoBMBaseCharacter>& /*character*/) {
        return nullptr;
    }
};

}  // namespace ko
