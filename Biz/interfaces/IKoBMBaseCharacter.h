// ko::IKoBMBaseCharacter: what the business framework reads of a chat partner
// (a person, the signed-in user, a group chat, a public account, the system).
// The character model implements it; until it exists, tests hand in fakes.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ko {

class IKoBMBaseCharacter {
public:
    virtual ~IKoBMBaseCharacter() = default;

    // The character's id: a user id, a group id, an account id.
    virtual std::int64_t uid() const = 0;
    // The character type (1 system, 3 person, 4 group chat, 5 topic, 8 public
    // account, 12 phone contact, 16 robot, ...).
    virtual std::int32_t type() const = 0;
    virtual std::string displayName() const = 0;
    // The account name, or none.
    virtual std::optional<std::string> userName() const = 0;
    // The name shown inside the group chat `groupId`: a person's name card
    // there, otherwise the display name. `defaultName` is the name the message
    // carried; the base ignores it.
    virtual std::string groupDisplayName(std::int64_t groupId, const std::string& defaultName) const = 0;
};

}  // namespace ko
