// ko::IKoBMMessage and ko::IKoBMSysMessage: what the business framework reads
// of a chat message and of a system message. The message model implements
// them; until it exists, tests hand in fakes.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/interfaces/IKoBMBaseCharacter.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ko {

class IKoBMMessage {
public:
    virtual ~IKoBMMessage() = default;

    // The chat type (1 system, 2 person, 3 group chat, 4 topic, 7 public account, 9 message box).
    virtual std::int32_t chatType() const = 0;
    // The sending character, or null.
    virtual std::shared_ptr<IKoBMBaseCharacter> addresser() const = 0;
    // The receiving character (in a group or topic chat, the group), or null.
    virtual std::shared_ptr<IKoBMBaseCharacter> addressee() const = 0;
    // The sender's name as the message carries it.
    virtual std::string senderName() const = 0;
};

// A message the system sends (friend requests, group notices, ...).
class IKoBMSysMessage : public IKoBMMessage {
public:
    // The server's base message id.
    virtual std::uint64_t s_basemsgid() const = 0;

    // What the notify box keeps of the message. The defaults describe a
    // message that carries none of it.
    virtual std::string uuid() const { return {}; }
    // Seconds since 1970.
    virtual double sendTime() const { return 0; }
    // The system content: the text that came with the request or answer, its
    // parameter map (none when it has none) and its system type.
    virtual std::string systemComment() const { return {}; }
    virtual std::optional<nlohmann::ordered_json> systemParamDict() const { return std::nullopt; }
    virtual std::uint32_t systemType() const { return 0; }
    // The answer state of the notify-box entry (500 hides it).
    virtual std::int32_t boxStatus() const { return 0; }
};

}  // namespace ko
