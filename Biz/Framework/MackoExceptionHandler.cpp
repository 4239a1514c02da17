// Crash capture's set-up and its terminate handler. The terminate handler
// runs with the process in an unknown state but outside any signal handler,
// so it may convert the exception and call the delegate; whatever happens
// there, it ends in abortWithoutReport(), so the SIGABRT that follows does not
// overwrite the exception's report with a plain signal report.
#include "Biz/Framework/MackoExceptionHandler.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/FileMangeHelper.h"
#include "platform/CrashSignals.h"
#include "platform/WorkerPool.h"

#include <atomic>
#include <exception>
#include <utility>

namespace ko {
namespace {

constexpr const char* kTerminateWithoutException = "std::terminate";

std::atomic<bool> g_setUp{false};
// Set once, before the terminate handler is installed; never destroyed, as
// terminate may run while static destructors do.
std::shared_ptr<IExceptionDelegate>* g_delegate = nullptr;

[[noreturn]] void onTerminate() {
    const std::exception_ptr current = std::current_exception();
    const Exception exception = current
                                    ? Exception::fromExceptionPtr(current)
                                    : Exception(kTerminateWithoutException, "terminate without an exception");
    const std::shared_ptr<IExceptionDelegate> delegate = g_delegate ? *g_delegate : nullptr;
    if (delegate) {
        try {
            delegate->handleUncaughtException(exception);
        } catch (...) {
            // The process ends either way; the delegate's own failure changes nothing.
        }
    } else {
        const std::string name = exception.name().empty() ? exception.className() : exception.name();
        CrashSignals::writeExceptionReport(name, exception.reason(), exception.callStackReturnAddresses());
    }
    CrashSignals::abortWithoutReport();
}

}  // namespace

bool MackoExceptionHandler::setupExceptionHandler() {
    return setupExceptionHandler(FileMangeHelper::getCrashFilePath());
}

bool MackoExceptionHandler::setupExceptionHandler(const std::filesystem::path& crashFile,
                                                  std::shared_ptr<IExceptionDelegate> delegate,
                                                  std::shared_ptr<Clock> clock) {
    const std::string tag = LogHelper::tag(__func__, __LINE__);
    if (g_setUp.exchange(true)) {
        LogHelper::logWithLevel(LogHelper::kError, tag, "crash capture is set up already");
        return false;
    }
    const Error installed = CrashSignals::install(crashFile);
    if (installed) LogHelper::logWithLevel(LogHelper::kError, tag, "crash signals: " + installed.describe());
    g_delegate = new std::shared_ptr<IExceptionDelegate>(delegate);
    std::set_terminate(onTerminate);
    scheduleCrashReportUpload(std::move(delegate), crashFile, std::move(clock));
    return !installed;
}

void MackoExceptionHandler::scheduleCrashReportUpload(std::shared_ptr<IExceptionDelegate> delegate,
                                                      std::filesystem::path crashFile,
                                                      std::shared_ptr<Clock> clock) {
    if (!delegate) return;
    WorkerPool::shared().after(
        kUploadDelay,
        [delegate = std::move(delegate), crashFile = std::move(crashFile)] {
            delegate->uploadCrashReport(crashFile);
        },
        std::move(clock));
}

}  // namespace ko
