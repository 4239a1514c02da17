// ko::ILoginStateForUI: whether a user is signed in, as the application
// delegate asks it. The login manager implements it next to
// ILoginManagerForUI; while it does not, nobody counts as signed in.
//
// Thread affinity: implementations answer from any thread.
#pragma once

namespace ko {

class ILoginStateForUI {
public:
    virtual ~ILoginStateForUI() = default;

    // The current user's status is one of the online ones (1 to 4).
    virtual bool isLogin() const = 0;
};

}  // namespace ko
