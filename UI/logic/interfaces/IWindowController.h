// ko::IWindowController: what every window controller answers, whichever
// subsystem owns it: its window (null when the toolkit has none for it),
// showing and closing. Each owner extends it with the operations the
// coordinator uses, in a header of this folder named after its class.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/ports/IWindowView.h"

#include <memory>

namespace ko {

class IWindowController {
public:
    virtual ~IWindowController() = default;

    virtual std::shared_ptr<IWindowView> window() const = 0;
    // Shows the window in front and makes it the key window.
    virtual void showWindow() = 0;
    virtual void close() = 0;
};

}  // namespace ko
