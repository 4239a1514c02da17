// ko::IUtilityManagerForUI: what the user interface asks of the utility manager.
// UtilityManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class IUtilityManagerForUI {
public:
    virtual ~IUtilityManagerForUI() = default;
};

}  // namespace ko
