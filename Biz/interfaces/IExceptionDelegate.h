// ko::IExceptionDelegate: what crash capture hands an uncaught exception to,
// and who uploads the crash report an earlier run left behind. The
// crash-reporting subsystem implements it (its ExceptionDelegate); until it
// does, crash capture writes its own minimal report and uploads nothing.
//
// Thread affinity: handleUncaughtException() runs on the thread whose
// exception escaped, inside std::terminate (the process aborts when it
// returns); uploadCrashReport() runs on a background worker.
#pragma once

#include "platform/Exception.h"

#include <filesystem>

namespace ko {

class IExceptionDelegate {
public:
    virtual ~IExceptionDelegate() = default;

    // Records the exception that is about to end the process (log, report).
    virtual void handleUncaughtException(const Exception& exception) = 0;
    // Uploads the crash report at `path` when one is there; nothing otherwise.
    virtual void uploadCrashReport(const std::filesystem::path& path) = 0;
};

}  // namespace ko
