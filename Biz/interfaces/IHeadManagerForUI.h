// ko::IHeadManagerForUI: what the user interface asks of the head-image manager.
// HeadManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class IHeadManagerForUI {
public:
    virtual ~IHeadManagerForUI() = default;
};

}  // namespace ko
