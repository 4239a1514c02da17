// Adapter from a function object to IExceptionHandler; it adds no behaviour of
// its own, so an exception thrown by the block reaches the caller.
#include "Biz/Framework/Block_IExceptionHandler.h"

namespace ko {

std::shared_ptr<Block_IExceptionHandler> Block_IExceptionHandler::exceptionHandlerWithBlock(Block block) {
    return std::make_shared<Block_IExceptionHandler>(std::move(block));
}

void Block_IExceptionHandler::handleException(const Exception* exception) {
    if (m_block) m_block(exception);
}

}  // namespace ko
