// ko::IViewFactory: makes the toolkit's window for a window controller, by the
// controller's class name ("V2ChatWindowController", "PreferenceWindowController",
// ...), the way a window is loaded from the interface file named after its
// class. The Qt side installs one at start-up; tests install fakes; without
// one, or for a name the toolkit has no window for yet, controllers get null
// and work without a view.
//
// Thread affinity: main thread only.
#pragma once

#include "UI/ports/IWindowView.h"

#include <memory>
#include <string>

namespace ko {

class IViewFactory {
public:
    virtual ~IViewFactory() = default;

    // A new window for the controller named `name`, or null. A controller with
    // a richer view interface (UI/ports/views/) casts the result to it.
    virtual std::shared_ptr<IWindowView> makeWindowView(const std::string& name) = 0;
};

}  // namespace ko
