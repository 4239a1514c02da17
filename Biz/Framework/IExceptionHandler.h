// ko::IExceptionHandler: what receives an exception that a guarded run caught.
//
// Thread affinity: handleException() runs on the thread that caught the
// exception; implementations must be safe from any thread.
#pragma once

#include "platform/Exception.h"

namespace ko {

class IExceptionHandler {
public:
    virtual ~IExceptionHandler() = default;

    // exception may be nullptr (nothing to handle).
    virtual void handleException(const Exception* exception) = 0;
};

}  // namespace ko
