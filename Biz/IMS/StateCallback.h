// ko::StateCallback: every login-state change of the core that is not the
// direct answer to a login.
//
//   no result, client connected:  2 -> ignored
//                                 3, 4 -> offlineDelayBlock({4, err, delay}) only
//                                         (without the hook: as below)
//   1                     -> online again: client updated, ends a running delay,
//                            reported with the login record
//   6                     -> reported
//   anything else         -> offline: handleOfflineState (pending requests
//                            fail), reported; a kick-out record gives the
//                            three-member report {state, error, kick-out}
//
// Reports go to the client's userStateChangeBlock; state 3 is reported as 4.
//
// Thread affinity: called on the core's relay thread.
#pragma once

#include "Biz/IMS/LoginCallbackEvent.h"
#include "KoCoreCallbacks.h"

#include <memory>

namespace ko {

class StateCallback final : public kocore::ILoginCallback {
public:
    explicit StateCallback(std::shared_ptr<LoginCallbackEvent> event) : m_event(std::move(event)) {}

    void notify(kocore::_LoginState_T state, unsigned int err, const kocore::_LoginResult_T* result) override;

private:
    const std::shared_ptr<LoginCallbackEvent> m_event;
};

}  // namespace ko
