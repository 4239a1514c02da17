// ko::Block_IProgressUpdateListener: a progress listener made of a function.
//
// Runs on the thread that reports progress (the main thread for the easy
// asynchronous task). Immutable after construction.
#pragma once

#include "Biz/Framework/IProgressUpdateListener.h"

#include <functional>
#include <memory>

namespace ko {

class Block_IProgressUpdateListener : public IProgressUpdateListener {
public:
    using Block = std::function<void(const nlohmann::ordered_json& data)>;

    explicit Block_IProgressUpdateListener(Block block) : m_block(std::move(block)) {}
    static std::shared_ptr<Block_IProgressUpdateListener> create(Block block) {
        return std::make_shared<Block_IProgressUpdateListener>(std::move(block));
    }

    const Block& block() const { return m_block; }
    void onProgressUpdate(const nlohmann::ordered_json& data) override {
        if (m_block) m_block(data);
    }

private:
    const Block m_block;
};

}  // namespace ko
