// ko::IBlockObject: the handle of one block scheduled on a CancelOperationQueue.
//
// Owners keep it to cancel that block later. Thread affinity: implementations
// are safe from any thread.
#pragma once

#include <functional>

namespace ko {

class IBlockObject {
public:
    using Block = std::function<void()>;

    virtual ~IBlockObject() = default;

    // The scheduled block (a copy); empty when there is none.
    virtual Block block() const = 0;
    virtual void setBlock(Block block) = 0;
};

}  // namespace ko
