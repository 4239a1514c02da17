// ko::QtApplicationPort: the application-wide operations of the coordinator
// over QApplication: bringing the application's windows to the front, the
// active state, and ending the event loop.
//
// Thread affinity: GUI thread only.
#pragma once

#include "UI/ports/IApplicationPort.h"

namespace ko {

class QtApplicationPort : public IApplicationPort {
public:
    void activateIgnoringOtherApps() override;
    bool isActive() const override;
    // Ends the loop once the current event is done: the call is queued, so
    // whatever called it (a menu item, a handler) finishes first.
    void quit(int exitCode) override;
    void stopModal() override;
};

}  // namespace ko
