// ko::Block_IBackgroundRunnable: a background step made of a function.
//
// Runs on the worker that runs the task. Immutable after construction.
#pragma once

#include "Biz/Framework/IBackgroundRunnable.h"

#include <functional>
#include <memory>

namespace ko {

class Block_IBackgroundRunnable : public IBackgroundRunnable {
public:
    using Block =
        std::function<std::shared_ptr<ICallbackRunnable>(const std::shared_ptr<IExecutionControl>&)>;

    explicit Block_IBackgroundRunnable(Block block) : m_block(std::move(block)) {}
    static std::shared_ptr<Block_IBackgroundRunnable> create(Block block) {
        return std::make_shared<Block_IBackgroundRunnable>(std::move(block));
    }

    const Block& block() const { return m_block; }
    // The block's answer; none without a block.
    std::shared_ptr<ICallbackRunnable> runOnBackgroundThread(
        const std::shared_ptr<IExecutionControl>& control) override {
        return m_block ? m_block(control) : nullptr;
    }

private:
    const Block m_block;
};

}  // namespace ko
