// ko::ProcessRelaunch: the program's relaunch. A request asks the
// application to quit through the ordinary quit decision and keeps the new
// process's argument vector; the process starts only from the termination
// bookkeeping (the will-terminate notification), as an independent process
// in a session of its own, so it outlives this one. A quit that is cancelled
// drops the request: nothing is started later behind the user's back, and a
// later request may try again.
//
// Thread affinity: GUI thread only; the notification is posted there.
#pragma once

#include "UI/ports/IRelaunchPort.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

#include <functional>
#include <memory>
#include <optional>

namespace ko {

class ProcessRelaunch final : public IRelaunchPort, public std::enable_shared_from_this<ProcessRelaunch> {
public:
    // Asks to quit; the callback learns whether the application quits.
    using RequestQuit = std::function<void(std::function<void(bool quitting)> decided)>;

    // `center` must outlive the object; `script` is the installed restart.sh.
    static std::shared_ptr<ProcessRelaunch> create(NotificationCenter& center, RequestQuit requestQuit,
                                                   std::filesystem::path script);
    ~ProcessRelaunch() override;

    // restart.sh beside the program: <bin>/../share/zantoko/restart.sh.
    static std::filesystem::path installedScriptPath();
    // Starts `argv` detached (new session, no shell, standard input from
    // /dev/null); the error when it could not be started.
    static std::optional<Error> spawnDetached(const std::vector<std::string>& argv);

    std::string runningProgramPath() const override;
    std::filesystem::path restartScriptPath() const override { return m_script; }
    void terminateAndLaunchNewInstance(const std::vector<std::string>& argv) override;

    bool hasPendingRequest() const { return m_pending.has_value(); }

private:
    ProcessRelaunch(NotificationCenter& center, RequestQuit requestQuit, std::filesystem::path script);
    void willTerminate();

    NotificationCenter& m_center;
    RequestQuit m_requestQuit;
    std::filesystem::path m_script;
    NotificationCenter::Token m_token = 0;
    std::optional<std::vector<std::string>> m_pending;
};

}  // namespace ko
