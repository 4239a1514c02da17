// The user interface's start and end, as the program calls them: after the
// ports are installed and the event loop exists, and while the program
// terminates.
//
// Thread affinity: main thread only.
#pragma once

namespace ko {

// Builds the user interface: the main window first. Called once.
void loadUserInterface();
// Ends the session of the user interface before the process ends.
void clearUserInterface();

}  // namespace ko
