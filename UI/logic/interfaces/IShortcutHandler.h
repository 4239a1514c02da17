// ko::IShortcutHandler: the global hot keys, as the coordinator asks for them
// after the first sign-in. The hot-key subsystem implements it; until one is
// installed in the ports nothing is registered.
//
// Thread affinity: main thread.
#pragma once

namespace ko {

class IShortcutHandler {
public:
    virtual ~IShortcutHandler() = default;

    // Registers every hot key the user's preferences hold.
    virtual void registerShortcut() = 0;
};

}  // namespace ko
