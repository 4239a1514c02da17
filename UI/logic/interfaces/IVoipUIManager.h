// ko::IVoipUIManager: the call windows' manager (call windows). Made once, at
// start-up; from then on it opens the call windows on the call manager's
// events. Its operations arrive with the Parts that use them.
//
// Thread affinity: main thread only.
#pragma once

namespace ko {

class IVoipUIManager {
public:
    virtual ~IVoipUIManager() = default;
};

}  // namespace ko
