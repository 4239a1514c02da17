// ko::IBackgroundRunnable: the background step of a task. It may poll the
// control for cancellation and publish progress through it, and answers the
// completion step to run on the main thread (null: none).
#pragma once

#include "Biz/Framework/ICallbackRunnable.h"
#include "Biz/Framework/IExecutionControl.h"

#include <memory>

namespace ko {

class IBackgroundRunnable {
public:
    virtual ~IBackgroundRunnable() = default;
    virtual std::shared_ptr<ICallbackRunnable> runOnBackgroundThread(
        const std::shared_ptr<IExecutionControl>& control) = 0;
};

}  // namespace ko
