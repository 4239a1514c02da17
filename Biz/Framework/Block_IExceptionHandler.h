// ko::Block_IExceptionHandler: lets a function object act as an exception handler.
//
// Thread affinity: handleException() may run on any thread (the catching one);
// setBlock() is not synchronised, so set the block before handing the handler out.
#pragma once

#include "Biz/Framework/IExceptionHandler.h"

#include <functional>
#include <memory>

namespace ko {

class Block_IExceptionHandler : public IExceptionHandler {
public:
    using Block = std::function<void(const Exception* exception)>;

    Block_IExceptionHandler() = default;
    explicit Block_IExceptionHandler(Block block) : m_block(std::move(block)) {}

    // A new handler around block.
    static std::shared_ptr<Block_IExceptionHandler> exceptionHandlerWithBlock(Block block);

    const Block& block() const { return m_block; }
    void setBlock(Block block) { m_block = std::move(block); }

    // Calls the block with the exception when a block is set.
    void handleException(const Exception* exception) override;

private:
    Block m_block;
};

}  // namespace ko
