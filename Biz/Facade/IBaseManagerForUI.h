// ko::IBaseManagerForUI: the session hooks every business manager answers.
// The registry calls them in its order on the caller's thread; each is empty
// unless a manager overrides it.
//
// Thread affinity: called on the registry caller's thread.
#pragma once

namespace ko {

class IBaseManagerForUI {
public:
    virtual ~IBaseManagerForUI() = default;

    // Once per process, at the first login: load what the manager keeps locally.
    virtual void loadLocalData() = 0;
    // At every login, on every listed manager before any loadDelaySession().
    virtual void loadSession() = 0;
    virtual void loadDelaySession() = 0;
    // At termination: drop the session's data.
    virtual void clearSession() = 0;
    virtual void saveToDB() = 0;
};

}  // namespace ko
