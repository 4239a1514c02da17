// ko::Block_IFinishListener: a finish listener made of a function.
//
// Runs on the thread that reports the end (the main thread for the easy
// asynchronous task). Immutable after construction.
#pragma once

#include "Biz/Framework/IFinishListener.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ko {

class Block_IFinishListener : public IFinishListener {
public:
    using Block = std::function<void(std::int64_t code)>;

    explicit Block_IFinishListener(Block block) : m_block(std::move(block)) {}
    static std::shared_ptr<Block_IFinishListener> create(Block block) {
        return std::make_shared<Block_IFinishListener>(std::move(block));
    }

    const Block& block() const { return m_block; }
    void onFinish(std::int64_t code) override {
        if (m_block) m_block(code);
    }

private:
    const Block m_block;
};

}  // namespace ko
