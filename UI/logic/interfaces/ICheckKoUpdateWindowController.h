// ko::ICheckKoUpdateWindowController: the small window of a running manual
// update check. Made by the window factory as "CheckKoUpdateWindowController".
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IWindowController.h"

namespace ko {

class ICheckKoUpdateWindowController : public IWindowController {
public:
    // true: the check failed.
    virtual void setCheckUpdateWindowStatus(bool failed) = 0;
};

}  // namespace ko
