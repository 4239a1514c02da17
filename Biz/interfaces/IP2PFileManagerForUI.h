// ko::IP2PFileManagerForUI: what the user interface asks of the direct file-transfer manager.
// P2PFileManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class IP2PFileManagerForUI {
public:
    virtual ~IP2PFileManagerForUI() = default;
};

}  // namespace ko
