// ko::Subprocess: runs a program from an argument vector and collects what it
// prints.
//
// No shell is involved: argv[0] is the program (looked up on PATH when it holds
// no "/"), and every further element reaches it as one argument exactly as
// given, whatever quotes, blanks, ";" or "$" it holds. Standard output and
// standard error go into one pipe, read to its end; standard input is
// /dev/null. The child runs in a process group of its own, so a time-out ends
// the child and anything it started. Safe from any thread; run() blocks its
// caller until the child has closed its output (or the time-out has passed)
// and has been reaped.
//
// Thread affinity: any thread; run() blocks its caller until the child has
// ended or timed out.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class Subprocess {
public:
    struct Result {
        // Everything the child wrote to standard output and standard error.
        std::string output;
        // The exit status when the child exited normally; empty when it could
        // not be started, was killed by a signal or timed out.
        std::optional<int> exitStatus;
        bool timedOut = false;
        // Why the child could not be started (empty when it was).
        std::string startError;

        bool started() const { return startError.empty(); }
    };

    Subprocess() = delete;

    // Runs argv and waits for it. With a time-out, a child still running
    // (or whose output is still open) when it has passed is killed with its
    // process group, and `timedOut` is set; without one, run() waits for as long
    // as the child keeps its output open. An empty argv is refused.
    static Result run(const std::vector<std::string>& argv,
                      std::optional<std::chrono::milliseconds> timeout = std::nullopt);
};

}  // namespace ko
