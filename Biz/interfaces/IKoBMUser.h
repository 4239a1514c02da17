// ko::IKoBMUser: the signed-in user as the business framework reads it. The
// persons subsystem implements it; until it exists, tests hand in fakes.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include "Biz/interfaces/IKoBMBaseCharacter.h"

namespace ko {

class IKoBMUser : public IKoBMBaseCharacter {
public:
    // Whether the user's presence is any online state (status types 1 to 4).
    virtual bool isOnLine() const = 0;
};

}  // namespace ko
