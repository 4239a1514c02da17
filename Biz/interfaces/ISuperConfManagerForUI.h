// ko::ISuperConfManagerForUI: what the user interface asks of the super-conference manager.
// SuperConfManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class ISuperConfManagerForUI {
public:
    virtual ~ISuperConfManagerForUI() = default;
};

}  // namespace ko
