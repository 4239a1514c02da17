// ko::MackoExceptionHandler: installs crash capture once, right after launch.
//
// Three things happen at setup: fatal signals get the handler of
// CrashSignals (a minimal report at the crash file, written with
// async-signal-safe calls only); std::terminate hands an uncaught exception
// to the exception delegate (without one: the same minimal report, naming the
// exception) and aborts; and 20 s later a background worker asks the delegate
// to upload the report an earlier run left at the crash file.
//
// Thread affinity: setupExceptionHandler() from the main thread, once per
// process; the upload runs on the shared worker pool.
#pragma once

#include "Biz/interfaces/IExceptionDelegate.h"
#include "platform/Clock.h"

#include <chrono>
#include <filesystem>
#include <memory>

namespace ko {

class MackoExceptionHandler {
public:
    static constexpr std::chrono::seconds kUploadDelay{20};

    MackoExceptionHandler() = delete;

    // Installs crash capture writing to `crashFile`, with `delegate` (may be
    // null) for uncaught exceptions and the delayed upload, timed on `clock`
    // (null: the default clock). False, with an error logged, when it was set
    // up before (nothing changes) or when the signal half could not be
    // installed (the rest still is).
    static bool setupExceptionHandler(const std::filesystem::path& crashFile,
                                      std::shared_ptr<IExceptionDelegate> delegate = nullptr,
                                      std::shared_ptr<Clock> clock = nullptr);

    // The same with the crash file of the caches folder
    // (FileMangeHelper::getCrashFilePath()) and no delegate.
    static bool setupExceptionHandler();

    // After kUploadDelay on `clock`, on a background worker, calls
    // delegate->uploadCrashReport(crashFile). Nothing without a delegate.
    static void scheduleCrashReportUpload(std::shared_ptr<IExceptionDelegate> delegate,
                                          std::filesystem::path crashFile,
                                          std::shared_ptr<Clock> clock = nullptr);
};

}  // namespace ko
