// ko::IKoBMUser: the signed-in user as the business framework reads it. The
// persons subsystem implements it; until it exists, tests hand in fakes.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/interfaces/IKoBMBaseCharacter.h"

#include <cstdint>

namespace ko {

class IKoBMUser : public IKoBMBaseCharacter {
public:
    // Whether the user's presence is any online state (status types 1 to 4).
    virtual bool isOnLine() const = 0;
    // The user's IPv4 address as the server saw it, lowest byte first; 0 when unknown.
    virtual std::uint32_t visible_ip() const { return 0; }
};

}  // namespace ko
