// ko::Block_ICallbackRunnable: a completion step made of a function.
//
// Runs on the main thread for the easy asynchronous task. Immutable after construction.
#pragma once

#include "Biz/Framework/ICallbackRunnable.h"

#include <functional>
#include <memory>

namespace ko {

class Block_ICallbackRunnable : public ICallbackRunnable {
public:
    using Block = std::function<void()>;

    explicit Block_ICallbackRunnable(Block block) : m_block(std::move(block)) {}
    static std::shared_ptr<Block_ICallbackRunnable> callbackRunnableWithBlock(Block block) {
        return std::make_shared<Block_ICallbackRunnable>(std::move(block));
    }

    const Block& block() const { return m_block; }
    void runOnMainThread() override {
        if (m_block) m_block();
    }

private:
    const Block m_block;
};

}  // namespace ko
