// ko::IVoipManagerForUI: what the user interface asks of the call manager.
// VoipManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class IVoipManagerForUI {
public:
    virtual ~IVoipManagerForUI() = default;

    // 1 for a current conference plus the conferences that called in.
    virtual int getActiveConferenceCount() = 0;
    // Stops every active conference, asynchronously on the manager's queue.
    virtual void stopAllActiveConference() = 0;
};

}  // namespace ko
