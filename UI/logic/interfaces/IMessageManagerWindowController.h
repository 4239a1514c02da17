// ko::IMessageManagerWindowController: the message-manager window (chat side
// panels). Made by the window factory as "MessageManagerWindowController".
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IWindowController.h"

namespace ko {

class IMessageManagerWindowController : public IWindowController {
public:
    // Loads the window's empty page.
    virtual void setEmptyHtml() = 0;
};

}  // namespace ko
