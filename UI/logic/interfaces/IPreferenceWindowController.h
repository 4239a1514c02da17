// ko::IPreferenceWindowController: the preference window. Made by the window
// factory as "PreferenceWindowController".
//
// Thread affinity: main thread only.
#pragma once

#include "UI/logic/interfaces/IWindowController.h"

namespace ko {

class IPreferenceWindowController : public IWindowController {
public:
    // Shows the tab of the given type.
    virtual void showWithType(int type) = 0;
};

}  // namespace ko
