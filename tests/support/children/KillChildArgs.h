// The command line and progress reports the kill-test children share:
// NAME DIR FIRST [--fsize BYTES] [--count N], one record number per line on
// standard output.
//
// Thread affinity: none; plain functions of a child's main thread.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kotest {

struct KillChildArgs {
    const char* dir = nullptr;
    long long first = 0;
    long long count = -1;  // -1: until killed
};

// Reads the command line, turns core dumps off and applies --fsize (a write
// past it is cut at that byte and the child dies of SIGXFSZ). 0 on success,
// else the exit status the child ends with: 2 for bad usage, 3 when the size
// limit cannot be set.
inline int readKillChildArgs(int argc, char** argv, const char* usage, KillChildArgs& args) {
    if (argc < 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    args.dir = argv[1];
    args.first = std::atoll(argv[2]);
    const struct rlimit noCore { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--fsize") == 0) {
            struct rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = static_cast<rlim_t>(std::atoll(argv[i + 1]));
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        } else if (std::strcmp(argv[i], "--count") == 0) {
            args.count = std::atoll(argv[i + 1]);
        }
    }
    return 0;
}

// Tells the parent that record `n` is in the file; false when the pipe is gone.
inline bool reportKillChildProgress(long long n) {
    const std::string line = std::to_string(n) + "\n";
    return ::write(1, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

}  // namespace kotest
