// ko::CrashCapturePlaceholder: stands in for the crash-reporting subsystem
// until it lands: it installs nothing and only logs what it was asked.
//
// Thread affinity: main thread only.
#pragma once

#include "Biz/interfaces/ICrashCapture.h"

namespace ko {

class CrashCapturePlaceholder final : public ICrashCapture {
public:
    void setupExceptionHandler() override;
    void needShowCrashWindow(bool show) override;
};

}  // namespace ko
