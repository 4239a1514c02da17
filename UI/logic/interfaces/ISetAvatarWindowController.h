// ko::ISetAvatarWindowController: the head-image editor (person cards). Made
// by the window factory as "SetAvatarWindowController".
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IWindowController.h"

#include <cstdint>

namespace ko {

class ISetAvatarWindowController : public IWindowController {
public:
    // Edits the signed-in user's own head image.
    virtual void updateMyOwnHead() = 0;
    // Edits the head image of the group `groupId`.
    virtual void updateGroupHead(std::int64_t groupId) = 0;
};

}  // namespace ko
