// ko::BlockObject: the plain handle of one scheduled block (see IBlockObject).
//
// Thread affinity: safe from any thread; the block is read and replaced under a lock.
#pragma once

#include "Biz/Framework/IBlockObject.h"

#include <memory>
#include <mutex>
#include <utility>

namespace ko {

class BlockObject : public IBlockObject {
public:
    explicit BlockObject(Block block) : m_block(std::move(block)) {}
    static std::shared_ptr<BlockObject> create(Block block) {
        return std::make_shared<BlockObject>(std::move(block));
    }

    Block block() const override {
        std::lock_guard guard(m_lock);
        return m_block;
    }
    void setBlock(Block block) override {
        Block old;
        {
            std::lock_guard guard(m_lock);
            old = std::exchange(m_block, std::move(block));
        }
        // `old` and its captures go here, outside the lock.
    }

private:
    mutable std::mutex m_lock;
    Block m_block;
};

}  // namespace ko
