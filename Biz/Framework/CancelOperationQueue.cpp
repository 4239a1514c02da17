// Cancellable serial queue. The pending list is the single source of truth:
// a scheduled run executes its block only if it can take its handle out of
// the list, so cancelling is just removing the handle, and a run and a cancel
// racing each other decide under the list's lock which one wins.
//
// execAndClearAllBlocks() takes the whole list before running anything, so
// blocks that already ran can never run a second time, and no lock is held
// while blocks run.
#include "Biz/Framework/CancelOperationQueue.h"

#include "Biz/Framework/BlockObject.h"
#include "Biz/Framework/BlockOperationHelper.h"
#include "Biz/Framework/GlobalExceptionHandler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>

namespace ko {

struct CancelOperationQueue::Pending {
    mutable std::mutex lock;
    std::vector<std::shared_ptr<IBlockObject>> handles;

    // Takes the handle out of the list; answers whether it was there.
    bool take(const std::shared_ptr<IBlockObject>& handle) {
        std::lock_guard guard(lock);
        const auto found = std::find(handles.begin(), handles.end(), handle);
        if (found == handles.end()) return false;
        handles.erase(found);
        return true;
    }
};

namespace {

// Longest delay honoured (about 31 years): keeps the conversion to the clock's
// nanoseconds far from overflow.
constexpr double kMaxDelaySeconds = 1e9;

Clock::Duration delayFromSeconds(double seconds) {
    if (!(seconds > 0)) return Clock::Duration::zero();  // also NaN
    return std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(std::min(seconds, kMaxDelaySeconds)));
}

}  // namespace

CancelOperationQueue::CancelOperationQueue(std::shared_ptr<Clock> clock)
    : m_pending(std::make_shared<Pending>()),
      m_taskQueue(SerialQueue::create(kTaskQueueLabel, std::move(clock))) {}

CancelOperationQueue::~CancelOperationQueue() = default;

std::vector<std::shared_ptr<IBlockObject>> CancelOperationQueue::taskBlocks() const {
    std::lock_guard guard(m_pending->lock);
    return m_pending->handles;
}

std::pair<std::shared_ptr<IBlockObject>, CancelOperationQueue::Block> CancelOperationQueue::schedule(
    Block block) {
    std::shared_ptr<IBlockObject> handle = BlockObject::create(std::move(block));
    addBlockObject(handle);
    Block run = [weakPending = std::weak_ptr<Pending>(m_pending),
                 weakHandle = std::weak_ptr<IBlockObject>(handle)] {
        const std::shared_ptr<Pending> pending = weakPending.lock();
        const std::shared_ptr<IBlockObject> handle = weakHandle.lock();
        if (!pending || !handle || !pending->take(handle)) return;
        const Block block = handle->block();
        BlockOperationHelper::runGuarded(block, __FILE__, __LINE__,
                                         GlobalExceptionHandler::sharedInstance().get());
    };
    return {std::move(handle), std::move(run)};
}

std::shared_ptr<IBlockObject> CancelOperationQueue::dispatchAsync(Block block) {
    auto [handle, run] = schedule(std::move(block));
    m_taskQueue->post(std::move(run));
    return handle;
}

std::shared_ptr<IBlockObject> CancelOperationQueue::dispatchSync(Block block) {
    auto [handle, run] = schedule(std::move(block));
    m_taskQueue->sync(run);
    return handle;
}

std::shared_ptr<IBlockObject> CancelOperationQueue::dispatchAfter(double delaySeconds, Block block) {
    auto [handle, run] = schedule(std::move(block));
    m_taskQueue->after(delayFromSeconds(delaySeconds), std::move(run));
    return handle;
}

void CancelOperationQueue::cancelDispatchBlock(const std::shared_ptr<IBlockObject>& blockObject) {
    removeBlockObject(blockObject);
}

void CancelOperationQueue::cancelAllDispatchBlock() {
    std::vector<std::shared_ptr<IBlockObject>> dropped;
    {
        std::lock_guard guard(m_pending->lock);
        dropped.swap(m_pending->handles);
    }
    // The handles (and, unless their owners keep them, the blocks) go here, outside the lock.
}

void CancelOperationQueue::execAndClearAllBlocks() {
    std::vector<std::shared_ptr<IBlockObject>> taken;
    {
        std::lock_guard guard(m_pending->lock);
        taken.swap(m_pending->handles);
    }
    for (std::size_t i = 0; i < taken.size(); ++i) {
        try {
            if (const Block block = taken[i]->block()) block();
        } catch (...) {
            // The ones not reached yet stay pending, ahead of anything scheduled meanwhile.
            std::lock_guard guard(m_pending->lock);
            m_pending->handles.insert(m_pending->handles.begin(),
                                      taken.begin() + static_cast<std::ptrdiff_t>(i + 1), taken.end());
            throw;
        }
    }
}

void CancelOperationQueue::addBlockObject(std::shared_ptr<IBlockObject> blockObject) {
    if (!blockObject) return;
    std::lock_guard guard(m_pending->lock);
    m_pending->handles.push_back(std::move(blockObject));
}

void CancelOperationQueue::removeBlockObject(const std::shared_ptr<IBlockObject>& blockObject) {
    if (!blockObject) return;
    std::lock_guard guard(m_pending->lock);
    std::erase(m_pending->handles, blockObject);
}

}  // namespace ko
