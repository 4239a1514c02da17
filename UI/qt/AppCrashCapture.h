// ko::AppCrashCapture: the crash capture the application installs first at
// launch. It installs the process's fatal-signal and uncaught-exception
// capture (MackoExceptionHandler) writing to the crash folder; the crash
// prompt belongs to the crash-reporting subsystem, so until that lands the
// prompt switch is only logged and no report is uploaded.
//
// Thread affinity: main thread only.
#pragma once

#include "Biz/interfaces/ICrashCapture.h"

namespace ko {

class AppCrashCapture final : public ICrashCapture {
public:
    void setupExceptionHandler() override;
    void needShowCrashWindow(bool show) override;
};

}  // namespace ko
