// ko::IContactSelectorWindowController: the single contact selector (contact
// pickers). Made by the window factory as "ContactSelectorWindowController".
// Its operations arrive with the sharing entry points that open it.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IWindowController.h"

namespace ko {

class IContactSelectorWindowController : public IWindowController {};

}  // namespace ko
