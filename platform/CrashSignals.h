// ko::CrashSignals: the low half of crash capture. Fatal signals (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT) leave a small text report behind before the
// process dies of the same signal.
//
// Everything that may allocate, lock or load code happens at install: the
// report file is opened (as "<crash file>.pending", so a report of an earlier
// run stays where it is until a new crash replaces it), the unwinder is loaded
// by one warm-up call, and the calling thread gets an alternate signal stack.
// The handler itself runs on that alternate stack (a stack overflow still
// reaches it) and uses async-signal-safe calls only: it formats the signal,
// the fault address, the pid, the time and the raw return addresses into a
// fixed buffer, writes it to the open file, renames it onto the crash file,
// copies /proc/self/maps after it so the frames can be symbolised offline,
// restores the default action and re-raises the signal.
//
// Every thread the program starts calls installAltStackForThisThread() first;
// a thread without an alternate stack still gets the report, unless its own
// stack has overflowed.
//
// Report format (one "key value" line each, then one frame per line):
//   crash signal 11 SIGSEGV
//   fault address 0x0
//   pid 4242
//   time 1766000000
//   frames 12
//   0x55d0c0a1b2c3
//   ...
//   maps
//   <the text of /proc/self/maps>
// An uncaught C++ exception replaces the first line by "crash exception
// <name>" and adds "reason <reason>" (see writeExceptionReport()).
//
// Thread affinity: install() once, from any thread; the other calls are safe
// from any thread.
#pragma once

#include "platform/Error.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace ko {

class CrashSignals {
public:
    static constexpr const char* kErrorDomain = "CrashSignals";
    static constexpr const char* kPendingSuffix = ".pending";
    // Return addresses kept per report.
    static constexpr int kMaxFrames = 64;

    CrashSignals() = delete;

    // Opens the report file, loads the unwinder, gives the calling thread an
    // alternate stack and installs the handlers. Answers an error (and installs
    // nothing) when the folder of `crashFile` cannot be made or the file cannot
    // be opened, and when capture is installed already.
    static Error install(const std::filesystem::path& crashFile);
    static bool isInstalled();

    // Gives the calling thread an alternate signal stack unless it has one
    // already; the stack is released when the thread ends. Cheap to call twice.
    static void installAltStackForThisThread();

    // Writes the report of an uncaught exception (outside any signal handler)
    // and moves it onto the crash file; false when capture is not installed or
    // the write failed. Later fatal signals write no second report.
    static bool writeExceptionReport(std::string_view name, std::string_view reason,
                                     const std::vector<void*>& frames);

    // Ends the process with SIGABRT, bypassing the handler (its report is written already).
    [[noreturn]] static void abortWithoutReport();
};

}  // namespace ko
