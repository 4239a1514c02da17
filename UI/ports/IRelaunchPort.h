// ko::IRelaunchPort: ends this process and starts the program anew, as
// updates, migrations and the end of a session require. The program
// implements it (start the new instance, then quit the event loop); tests
// record the request.
//
// Thread affinity: main thread only.
#pragma once

#include <string>

namespace ko {

class IRelaunchPort {
public:
    virtual ~IRelaunchPort() = default;

    // Starts `programPath` (empty: the running program) and quits.
    virtual void terminateAndLaunchNewInstance(const std::string& programPath) = 0;
};

}  // namespace ko
