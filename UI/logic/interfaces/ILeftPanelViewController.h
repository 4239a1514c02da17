// ko::ILeftPanelViewController: the left panel of the main window (chat
// window), with its chat list.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/ports/Geometry.h"

namespace ko {

class ILeftPanelViewController {
public:
    virtual ~ILeftPanelViewController() = default;

    // The bounds of the panel's view.
    virtual Rect viewBounds() const = 0;
    // A chat of the chat list has unread messages.
    virtual bool isHaveUnreadChat() const = 0;
};

}  // namespace ko
