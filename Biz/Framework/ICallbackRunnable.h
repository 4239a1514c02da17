// ko::ICallbackRunnable: the completion step of a background task, run on the main thread.
#pragma once

namespace ko {

class ICallbackRunnable {
public:
    virtual ~ICallbackRunnable() = default;
    virtual void runOnMainThread() = 0;
};

}  // namespace ko
