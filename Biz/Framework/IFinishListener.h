// ko::IFinishListener: told once how a piece of background work ended.
#pragma once

#include <cstdint>

namespace ko {

class IFinishListener {
public:
    virtual ~IFinishListener() = default;
    // code: 0 completed, 1 failed with an exception, 2 cancelled (for the easy asynchronous task).
    virtual void onFinish(std::int64_t code) = 0;
};

}  // namespace ko
