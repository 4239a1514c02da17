// Child processes through posix_spawnp, without a shell.
//
// The pipe is created close-on-exec, so only the child's descriptors 1 and 2
// (the duplicates) stay open across exec and no other descriptor of this
// process leaks into the child. The read loop polls with the remaining time of
// the deadline; EINTR is retried. The child is always reaped before run()
// returns, so no zombie is left behind.
#include "platform/Subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace ko {
namespace {

using SteadyClock = std::chrono::steady_clock;

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnActions() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnActions() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
};

// Starts argv with its output into writeEnd; answers the pid or -errno.
pid_t spawnChild(const std::vector<std::string>& argv, int writeEnd) {
    SpawnActions spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd, STDERR_FILENO);
    // A group of its own, so a time-out can end the child and its children;
    // default signal handling, so an ignored SIGPIPE here is not inherited.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&spawn.attributes, &defaults);
    posix_spawnattr_setpgroup(&spawn.attributes, 0);
    posix_spawnattr_setflags(&spawn.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &spawn.actions, &spawn.attributes, args.data(), environ);
    return rc == 0 ? pid : -rc;
}

// Reads readEnd to its end or until the deadline; answers false on time-out.
bool readAll(int readEnd, std::optional<SteadyClock::time_point> deadline, std::string& output) {
    char buffer[4096];
    for (;;) {
        int waitMs = -1;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now());
            if (left.count() <= 0) return false;
            waitMs = static_cast<int>(std::min<long long>(left.count(), 60'000));
        }
        pollfd pfd{readEnd, POLLIN, 0};
        int ready = ::poll(&pfd, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) continue;  // re-checks the deadline
        ssize_t n = ::read(readEnd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        output.append(buffer, static_cast<std::size_t>(n));
    }
}

int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Reaps a child that closed its output; one still running at the deadline is
// killed. Answers the wait status, or nothing when the child had to be killed.
std::optional<int> reapBefore(pid_t pid, std::optional<SteadyClock::time_point> deadline) {
    if (!deadline) return reap(pid);
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return std::nullopt;
        if (SteadyClock::now() >= *deadline) {
            ::kill(-pid, SIGKILL);
            reap(pid);
            return std::nullopt;
        }
        ::usleep(2000);
    }
}

}  // namespace

Subprocess::Result Subprocess::run(const std::vector<std::string>& argv,
                                   std::optional<std::chrono::milliseconds> timeout) {
    Result result;
    if (argv.empty() || argv[0].empty()) {
        result.startError = "empty argument vector";
        return result;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.startError = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    std::optional<SteadyClock::time_point> deadline;
    if (timeout) deadline = SteadyClock::now() + *timeout;

    pid_t pid = spawnChild(argv, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        result.startError = argv[0] + ": " + std::strerror(-pid);
        return result;
    }
    bool finished = readAll(fds[0], deadline, result.output);
    ::close(fds[0]);
    if (!finished) {
        ::kill(-pid, SIGKILL);
        result.timedOut = true;
        reap(pid);
        return result;
    }
    std::optional<int> status = reapBefore(pid, deadline);
    if (!status) {
        result.timedOut = true;
        return result;
    }
    if (WIFEXITED(*status)) result.exitStatus = WEXITSTATUS(*status);
    return result;
}

}  // namespace ko
