// ko::ICrashCapture: the crash capture the application installs first at
// launch, and its switch for the crash prompt. The crash-reporting subsystem
// implements it; until it lands the application gets a placeholder.
//
// Thread affinity: main thread only.
#pragma once

namespace ko {

class ICrashCapture {
public:
    virtual ~ICrashCapture() = default;

    // Installs crash capture for every kind of failure and schedules the
    // upload of a pending crash report.
    virtual void setupExceptionHandler() = 0;
    // Whether the crash prompt may be offered at the next launch.
    virtual void needShowCrashWindow(bool show) = 0;
};

}  // namespace ko
