// ko::IApplicationPort: the application-wide operations of the toolkit that
// the coordinator needs: bringing the application to the front and ending its
// event loop. The Qt side implements it over QApplication; tests record calls.
//
// Thread affinity: main thread only.
#pragma once

namespace ko {

class IApplicationPort {
public:
    virtual ~IApplicationPort() = default;

    // Brings the application to the front, ignoring other applications.
    virtual void activateIgnoringOtherApps() = 0;
    // Whether the application is the active one (one of its windows has the focus).
    virtual bool isActive() const = 0;
    // Ends the event loop with the given exit code once the current event is done.
    virtual void quit(int exitCode) = 0;
    // Closes an application-modal dialog that is open, if any.
    virtual void stopModal() = 0;
};

}  // namespace ko
