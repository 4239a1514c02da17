// ko::Block_IEventListener: an event listener made of a function.
//
// The function runs on the firing thread. It must not capture a raw pointer to
// an object that may go away first: capture a weak_ptr and lock it, or bind the
// listener to the object's ResourceHost. Immutable after construction.
#pragma once

#include "Biz/Framework/IEventListener.h"

#include <any>
#include <functional>
#include <memory>

namespace ko {

class Block_IEventListener : public IEventListener {
public:
    using Block = std::function<void(const void* sender, const std::any& data)>;

    explicit Block_IEventListener(Block block) : m_block(std::move(block)) {}
    static std::shared_ptr<Block_IEventListener> create(Block block) {
        return std::make_shared<Block_IEventListener>(std::move(block));
    }

    const Block& block() const { return m_block; }
    void processEvent(const void* sender, const std::any& data) override {
        if (m_block) m_block(sender, data);
    }

private:
    const Block m_block;
};

}  // namespace ko
