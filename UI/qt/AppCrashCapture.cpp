#include "UI/qt/AppCrashCapture.h"

#include "Biz/Framework/MackoExceptionHandler.h"
#include "platform/PlatformLog.h"

#include <string>

namespace ko {

void AppCrashCapture::setupExceptionHandler() {
    MackoExceptionHandler::setupExceptionHandler();
}

void AppCrashCapture::needShowCrashWindow(bool show) {
    PlatformLog::info("AppCrashCapture",
                      std::string("crash prompt at next launch: ") + (show ? "yes" : "no"));
}

}  // namespace ko
