// Logs only: no crash capture exists on this side yet.
#include "UI/qt/CrashCapturePlaceholder.h"

#include "platform/PlatformLog.h"

#include <string>

namespace ko {

void CrashCapturePlaceholder::setupExceptionHandler() {
    PlatformLog::info("CrashCapturePlaceholder", "no crash capture installed (placeholder)");
}

void CrashCapturePlaceholder::needShowCrashWindow(bool show) {
    PlatformLog::info("CrashCapturePlaceholder",
                      std::string("crash prompt at next launch: ") + (show ? "yes" : "no"));
}

}  // namespace ko
