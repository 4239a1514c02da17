// ko::IObservableObject: an object that keeps the block observers watching it.
#pragma once

#include <memory>

namespace ko {

class BlockKVOInspector;

class IObservableObject {
public:
    virtual ~IObservableObject() = default;

    virtual void addBlockKVOInspector(std::shared_ptr<BlockKVOInspector> inspector) = 0;
    virtual void removeBlockKVOInspector(const std::shared_ptr<BlockKVOInspector>& inspector) = 0;
    virtual void removeAllInspectors() = 0;
};

}  // namespace ko
