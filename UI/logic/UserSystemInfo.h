// ko::UserSystemInfo: the facts about the user's machine written to the log at
// launch and after login, in this order: disk, memory, hosts file and proxy
// settings, suspicious processes. Reading /proc walks every process, so the
// whole record runs off the main thread (printUserSystemInfo() only queues it).
//
// Thread affinity: printUserSystemInfo() is safe from any thread; the record
// is written on a background queue. The print* functions run on the caller's thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace ko {

class UserSystemInfo {
public:
    // Where the facts come from; tests point them at fixtures.
    struct Sources {
        std::filesystem::path volume = "/";
        std::filesystem::path meminfo = "/proc/meminfo";
        std::filesystem::path hosts = "/etc/hosts";
        std::filesystem::path proc = "/proc";
        // Called on the background queue before the first fact, with whether
        // that is the main thread (tests check it never is).
        std::function<void(bool onMainThread)> onStart;
    };

    // Program names (compared without case) of security software that is known
    // to interfere with the client's connections.
    static const std::vector<std::string>& suspiciousProgramNames();

    // Queues the record of `sources` on a background queue and returns at once.
    static void printUserSystemInfo(Sources sources);
    static void printUserSystemInfo();
    // TEST ONLY: waits until the reports queued so far were written.
    static void waitForPrintingForTesting();

    // Each logs one fact at INFO.
    static void printDiskInfo(const std::filesystem::path& volume);
    // Total, used, free and cached memory in MiB and the pressure in percent;
    // nothing when the file cannot be read.
    static void printMemoryInfo(const std::filesystem::path& meminfo);
    static void printUserHostsSettings(const std::filesystem::path& hosts);
    static void printSuspiciousProcess(const std::filesystem::path& proc);
    // "pid name" of each process under `proc` whose name contains one of the
    // suspicious names, any case.
    static std::vector<std::string> suspiciousProcesses(const std::filesystem::path& proc);
};

}  // namespace ko
