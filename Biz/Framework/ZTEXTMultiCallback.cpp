// Joined callbacks. The counters are atomic so that sub-calls can signal from
// any thread; the completion test and the clearing of the result callback
// share one lock, so two sub-calls signalling at the same moment cannot both
// see the counts equal and call the result twice. The callback itself is
// called after the lock is released, since it may well start new work.
//
// Counting a new sub-call and checking that the collection is still open also
// happen under that lock: otherwise a sub-call counted just after the result
// callback was set could be missed by a completion test that already fired.
#include "Biz/Framework/ZTEXTMultiCallback.h"

namespace ko {

std::int64_t ZTEXTMultiCallback::atomicAdd(std::atomic<std::int64_t>& counter, std::int64_t amount) {
    return counter.fetch_add(amount) + amount;
}

void ZTEXTMultiCallback::asyncFunction(const Block& block) {
    {
        std::lock_guard guard(m_lock);
        if (m_closed) return;
        atomicAdd(m_totalCallbackNum, 1);
    }
    if (block) block();
}

void ZTEXTMultiCallback::signal() {
    atomicAdd(m_finishCallbackNum, 1);
    testFinish();
}

void ZTEXTMultiCallback::setResultCallback(Block callback) {
    if (!callback) return;
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        m_innerResultCallback = std::move(callback);
    }
    testFinish();
}

void ZTEXTMultiCallback::testFinish() {
    Block callback;
    {
        std::lock_guard guard(m_lock);
        if (!m_innerResultCallback || m_totalCallbackNum.load() != m_finishCallbackNum.load()) return;
        callback = std::move(m_innerResultCallback);
        m_innerResultCallback = nullptr;
    }
    callback();
}

}  // namespace ko
