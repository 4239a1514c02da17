// ko::IPreferenceManagerForUI: what the user interface asks of the preference manager.
// PreferenceManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class IPreferenceManagerForUI {
public:
    virtual ~IPreferenceManagerForUI() = default;

    // Reloads the signed-in user's stored preferences into memory.
    virtual void loadPreferenceInfo() = 0;
};

}  // namespace ko
