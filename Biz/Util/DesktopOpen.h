// ko::openWithDesktop: hands a folder, file or URL to the desktop's opener
// ("xdg-open") as one argument, never through a shell, on a thread of its own
// (xdg-open may not return until the application it started has closed).
// Failures are logged; the answer says only whether the hand-over started.
//
// Thread affinity: any thread.
#pragma once

#include <string>

namespace ko {

bool openWithDesktop(const std::string& target);

}  // namespace ko
