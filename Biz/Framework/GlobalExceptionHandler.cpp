// The shared instance is deliberately never destroyed: worker threads may
// still report exceptions while static destructors run at exit. The installed
// handler is copied out under the lock and called outside it, so a handler may
// replace itself, or report through this object again, without deadlock.
#include "Biz/Framework/GlobalExceptionHandler.h"

#include "Biz/Framework/BaseExceptionHandler.h"
#include "Biz/Log/LogHelper.h"

namespace ko {

const std::shared_ptr<GlobalExceptionHandler>& GlobalExceptionHandler::sharedInstance() {
    static const auto* instance =
        new std::shared_ptr<GlobalExceptionHandler>(std::make_shared<GlobalExceptionHandler>());
    return *instance;
}

std::shared_ptr<IExceptionHandler> GlobalExceptionHandler::handler() const {
    std::lock_guard lock(m_lock);
    return m_handler;
}

void GlobalExceptionHandler::setHandler(std::shared_ptr<IExceptionHandler> handler) {
    std::lock_guard lock(m_lock);
    m_handler = std::move(handler);
}

void GlobalExceptionHandler::handleException(const Exception* exception) {
    const std::shared_ptr<IExceptionHandler> installed = handler();
    try {
        if (installed) {
            installed->handleException(exception);
        } else {
            BaseExceptionHandler().handleException(exception);
        }
    } catch (...) {
        // The handler itself failed: log both, the original first, and carry on.
        // Should even logging fail, there is nowhere left to report to.
        try {
            const Exception failure = Exception::fromCurrentException();
            LogHelper::logException(exception);
            LogHelper::logException(&failure);
        } catch (...) {
        }
    }
}

}  // namespace ko
