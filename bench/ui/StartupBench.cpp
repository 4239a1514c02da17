// ko_startup_bench: how long the desktop program takes to put its first window
// on screen, beside a bare Qt program measured in the same run.
//
// Each program is spawned offscreen (QT_QPA_PLATFORM=offscreen) with the test
// deployment and a fresh data folder, under the test switch that makes it
// print a marker line once its first window has been exposed and painted; the
// time from posix_spawn to reading that line is the spawn-to-shown time. The
// program's own line also says how much of its GUI thread's start-up was its
// own code rather than Qt's construction of the application object (own_ms).
// After the marker the program gets SIGTERM and must exit 0.
//
// Targets: spawn to shown < 400 ms, own_ms < 50 ms (medians). One warm-up run
// per program is not counted (it fills the font cache).
//
//   ko_startup_bench [--runs N] [--zantoko PATH] [--bare PATH]
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr double kShownTargetMs = 400;
constexpr double kOwnTargetMs = 50;

struct StartupRun {
    double spawnToShownMs = 0;
    std::optional<double> ownMs;
    int exitStatus = -1;
};

std::optional<double> fieldOf(const std::string& line, const std::string& name) {
    const auto at = line.find(name + "=");
    if (at == std::string::npos) return std::nullopt;
    return std::strtod(line.c_str() + at + name.size() + 1, nullptr);
}

// Spawns `program`, waits (at most 20 s) for its marker line starting with
// `marker`, then ends it with SIGTERM. Nothing when it never showed a window.
std::optional<StartupRun> runOnce(const std::string& program, const std::string& marker) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = -1;
    const auto start = SteadyClock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return std::nullopt;
    }
    std::string text;
    std::optional<StartupRun> run;
    const auto deadline = start + std::chrono::seconds(20);
    while (!run && SteadyClock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t newline; !run && (newline = text.find('\n')) != std::string::npos;) {
            const std::string line = text.substr(0, newline);
            text.erase(0, newline + 1);
            if (line.rfind(marker, 0) != 0) continue;
            run = StartupRun{std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count(),
                             fieldOf(line, "own_ms")};
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    if (run) run->exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double percentile90(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * 9 / 10)];
}

struct Summary {
    std::vector<double> shown, own;
    int failures = 0, badExits = 0;
};

Summary measure(const std::string& program, const std::string& marker, int runs) {
    Summary summary;
    runOnce(program, marker);  // warm-up
    for (int i = 0; i < runs; ++i) {
        const auto run = runOnce(program, marker);
        if (!run) {
            ++summary.failures;
            continue;
        }
        summary.shown.push_back(run->spawnToShownMs);
        if (run->ownMs) summary.own.push_back(*run->ownMs);
        if (run->exitStatus != 0) ++summary.badExits;
    }
    return summary;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    std::string zantoko = KO_BENCH_ZANTOKO;
    std::string bare = KO_BENCH_BARE_QT_WINDOW;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--zantoko") == 0)
            zantoko = argv[i + 1];
        else if (std::strcmp(argv[i], "--bare") == 0)
            bare = argv[i + 1];
    }
    char dataRoot[] = "/tmp/ko-startup-bench-XXXXXX";
    if (!mkdtemp(dataRoot)) {
        std::perror("ko_startup_bench: mkdtemp");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("ZANTOKO_TEST_MARKERS", "1", 1);
    setenv("ZANTOKO_DATA_ROOT", dataRoot, 1);
    setenv("ZANTOKO_DEPLOYMENT_FILE", KO_BENCH_DEPLOYMENT_FILE, 0);

    const Summary app = measure(zantoko, "zantoko: first window shown", runs);
    const Summary base = measure(bare, "bare: first window shown", runs);
    std::filesystem::remove_all(dataRoot);

    std::printf("start-up, %d runs each (medians; p90 in brackets)\n", runs);
    std::printf("  bare Qt window     spawn to shown %7.1f ms [%7.1f]\n", median(base.shown),
                percentile90(base.shown));
    std::printf("  zantoko            spawn to shown %7.1f ms [%7.1f]   target < %.0f ms: %s\n",
                median(app.shown), percentile90(app.shown), kShownTargetMs,
                median(app.shown) < kShownTargetMs ? "met" : "MISSED");
    std::printf("  zantoko - bare                    %7.1f ms\n", median(app.shown) - median(base.shown));
    std::printf("  zantoko own GUI-thread start-up   %7.1f ms [%7.1f]   target < %.0f ms: %s\n",
                median(app.own), percentile90(app.own), kOwnTargetMs,
                median(app.own) < kOwnTargetMs ? "met" : "MISSED");
    if (app.failures || base.failures)
        std::printf("  no window shown: zantoko %d, bare %d run(s)\n", app.failures, base.failures);
    if (app.badExits) std::printf("  zantoko exited non-zero after SIGTERM in %d run(s)\n", app.badExits);
    return app.failures || app.badExits || app.shown.empty() ? 1 : 0;
}
