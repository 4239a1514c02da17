// Dispatch of Selector_IExceptionHandler. The target is stored type-erased as a
// weak_ptr<void>; the invoker made in the constructor casts it back to the
// exact type it was stored from, so the round trip is exact.
#include "Biz/Framework/Selector_IExceptionHandler.h"

namespace ko {

void Selector_IExceptionHandler::handleException(const Exception* exception) {
    if (!m_invoke) return;
    const std::shared_ptr<void> target = m_target.lock();
    if (!target) return;
    m_invoke(target.get(), exception, *this);
}

}  // namespace ko
