// ko::IRelaunchPort: ends this process and starts the program anew, as
// updates, migrations and the end of a session require. The program
// implements it: the request goes through the ordinary quit decision, the
// new process starts from the termination bookkeeping, and a quit that is
// cancelled drops the request. Tests record the request.
//
// Thread affinity: main thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ko {

class IRelaunchPort {
public:
    virtual ~IRelaunchPort() = default;

    // The running program.
    virtual std::string runningProgramPath() const = 0;
    // The installed relaunch script "restart.sh".
    virtual std::filesystem::path restartScriptPath() const = 0;
    // Asks the application to quit; once it terminates, `argv` (the program
    // first, no shell) is started as an independent process.
    virtual void terminateAndLaunchNewInstance(const std::vector<std::string>& argv) = 0;
};

}  // namespace ko
