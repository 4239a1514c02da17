// ko::QtMainQueuePoster: hands the main queue's jobs to the Qt event loop.
//
// Once installed, every job ko::MainQueue posts becomes a queued invocation on
// the application object, so it runs on the GUI thread inside the event loop,
// once, in the order posted (Qt keeps posted events of one receiver in order,
// whichever thread posted them). Jobs posted after the application object is
// gone are dropped.
//
// Thread affinity: install() and uninstall() on the GUI thread, with the
// QCoreApplication alive; the installed poster is safe from any thread.
#pragma once

namespace ko {

class QtMainQueuePoster {
public:
    // Installs the poster; jobs that waited in the built-in loop move over, in order.
    static void install();
    // Returns the main queue to its built-in loop (before the application object goes).
    static void uninstall();
};

}  // namespace ko
