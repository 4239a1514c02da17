// ko::IWindowFactory: makes the window controllers of other subsystems by
// their class name ("V2ChatWindowController", "PreferenceWindowController",
// "UpdateKoController", ...), the way a controller is loaded from the
// interface file named after its class. Each controller is reached through a
// narrow interface (UI/logic/interfaces/); callers cast the result to it. The
// standard factory (WindowFactory) makes a placeholder for each name until its
// subsystem lands; tests install their own.
//
// Thread affinity: main thread only.
#pragma once

#include <memory>
#include <string>

namespace ko {

class IWindowController;

class IWindowFactory {
public:
    virtual ~IWindowFactory() = default;

    // A new controller of the class `name`, or null for a name it does not know.
    virtual std::shared_ptr<IWindowController> makeWindowController(const std::string& name) = 0;
};

}  // namespace ko
