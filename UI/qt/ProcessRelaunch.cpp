// The relaunch's child process is started with posix_spawn and the argument
// vector as it is: no shell ever sees the program path, however it is
// spelled. POSIX_SPAWN_SETSID puts it in a session of its own, so the end of
// this process (or of its terminal) does not take it along.
#include "UI/qt/ProcessRelaunch.h"

#include "UI/logic/AppDelegate.h"
#include "platform/PlatformLog.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

extern char** environ;

namespace ko {
namespace {

constexpr const char* kRelaunchTag = "relaunch";

}  // namespace

std::shared_ptr<ProcessRelaunch> ProcessRelaunch::create(NotificationCenter& center, RequestQuit requestQuit,
                                                         std::filesystem::path script) {
    std::shared_ptr<ProcessRelaunch> made(
        new ProcessRelaunch(center, std::move(requestQuit), std::move(script)));
    made->m_token = center.addObserver(AppDelegate::kWillTerminateNotification,
                                       [weak = std::weak_ptr<ProcessRelaunch>(made)](const Notification&) {
                                           if (const auto self = weak.lock()) self->willTerminate();
                                       });
    return made;
}

ProcessRelaunch::ProcessRelaunch(NotificationCenter& center, RequestQuit requestQuit,
                                 std::filesystem::path script)
    : m_center(center), m_requestQuit(std::move(requestQuit)), m_script(std::move(script)) {}

ProcessRelaunch::~ProcessRelaunch() {
    if (m_token) m_center.removeObserver(m_token);
}

std::filesystem::path ProcessRelaunch::installedScriptPath() {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path().parent_path() / "share" / "zantoko" / "restart.sh";
}

std::string ProcessRelaunch::runningProgramPath() const {
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.string();
}

void ProcessRelaunch::terminateAndLaunchNewInstance(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) {
        PlatformLog::warning(kRelaunchTag, "relaunch without a program: ignored");
        return;
    }
    if (m_pending) {
        PlatformLog::info(kRelaunchTag,
                          "a relaunch is already waiting for the quit; this request is dropped");
        return;
    }
    m_pending = argv;
    if (!m_requestQuit) return;
    m_requestQuit([weak = weak_from_this()](bool quitting) {
        const auto self = weak.lock();
        if (!self || quitting) return;
        PlatformLog::info(kRelaunchTag, "the quit was cancelled: the relaunch is dropped");
        self->m_pending.reset();
    });
}

void ProcessRelaunch::willTerminate() {
    if (!m_pending) return;
    const std::vector<std::string> argv = std::move(*m_pending);
    m_pending.reset();
    if (const auto error = spawnDetached(argv))
        PlatformLog::warning(kRelaunchTag, "relaunch not started: " + error->describe());
}

std::optional<Error> ProcessRelaunch::spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) return Error("relaunch", EINVAL, "no program");
    std::vector<char*> arguments;
    for (const auto& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int status = posix_spawn(&child, arguments[0], &actions, &attributes, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (status != 0) return Error("relaunch", status, argv.front() + ": " + std::strerror(status));
    PlatformLog::info(kRelaunchTag, "started " + argv.front() + " as process " + std::to_string(child));
    return std::nullopt;
}

}  // namespace ko
