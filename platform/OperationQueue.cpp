// Operation queues on the shared pool. A queue keeps its waiting operations
// in FIFO order and a count of running ones; a free slot posts one pool job,
// which runs operations one after another while more wait and the bound allows,
// so a busy queue costs one pool job per slot, not one per operation.
//
// Lock order: the queue's lock may be taken before an operation's, never the
// other way round; blocks are released outside both.
#include "platform/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <vector>

#include "platform/PlatformLog.h"
#include "platform/WorkerPool.h"
#include "platform/detail/QueueCore.h"

namespace ko {

struct Operation::Shared : std::enable_shared_from_this<Operation::Shared> {
    explicit Shared(std::string n, int max) : name(std::move(n)), maxConcurrent(std::max(1, max)) {}

    const std::string name;
    mutable std::mutex lock;
    std::condition_variable allFinished;
    std::deque<std::shared_ptr<Operation>> waiting;
    std::vector<std::shared_ptr<Operation>> executing;
    int maxConcurrent;

    std::size_t countLocked() const { return waiting.size() + executing.size(); }

    // Moves waiting operations into free slots; each one taken is started on the pool.
    void startWhatFits() {
        std::vector<std::shared_ptr<Operation>> started;
        {
            std::lock_guard guard(lock);
            while (!waiting.empty() && static_cast<int>(executing.size()) < maxConcurrent) {
                auto next = takeNextLocked();
                if (next) started.push_back(std::move(next));
            }
        }
        for (auto& op : started)
            WorkerPool::shared().post(
                [self = shared_from_this(), op = std::move(op)]() mutable { self->runSlot(std::move(op)); });
    }

    // Pops the first waiting operation that is still waiting and marks it executing.
    std::shared_ptr<Operation> takeNextLocked() {
        while (!waiting.empty()) {
            auto op = std::move(waiting.front());
            waiting.pop_front();
            if (op->begin()) {
                executing.push_back(op);
                return op;
            }
        }
        return nullptr;
    }

    // One slot: runs `op`, then keeps taking waiting operations while the bound allows.
    void runSlot(std::shared_ptr<Operation> op) {
        detail::ContextScope scope({nullptr, &name});
        while (op) {
            std::function<void()> block;
            {
                std::lock_guard guard(op->m_lock);
                block = std::move(op->m_block);
            }
            if (block) detail::runLoggingExceptions(block, name);
            block = nullptr;
            op->end();
            std::lock_guard guard(lock);
            std::erase(executing, op);
            op = nullptr;
            if (static_cast<int>(executing.size()) < maxConcurrent) op = takeNextLocked();
            if (countLocked() == 0) allFinished.notify_all();
        }
    }

    void removeWaiting(const Operation* op) {
        std::lock_guard guard(lock);
        std::erase_if(waiting, [op](const auto& w) { return w.get() == op; });
        if (countLocked() == 0) allFinished.notify_all();
    }
};

bool Operation::begin() {
    std::lock_guard guard(m_lock);
    if (m_state != State::Waiting) return false;
    m_state = State::Executing;
    return true;
}

void Operation::end() {
    std::lock_guard guard(m_lock);
    m_state = State::Finished;
}

std::function<void()> Operation::cancelIfWaiting() {
    std::lock_guard guard(m_lock);
    m_cancelRequested = true;
    if (m_state != State::Waiting) return nullptr;
    m_state = State::Cancelled;
    return std::move(m_block);
}

void Operation::cancel() {
    auto dropped = cancelIfWaiting();
    if (!dropped) return;
    if (auto queue = m_queue.lock()) queue->removeWaiting(this);
}

bool Operation::isCancelled() const {
    std::lock_guard guard(m_lock);
    return m_cancelRequested;
}

bool Operation::isExecuting() const {
    return state() == State::Executing;
}

bool Operation::isFinished() const {
    const State s = state();
    return s == State::Finished || s == State::Cancelled;
}

Operation::State Operation::state() const {
    std::lock_guard guard(m_lock);
    return m_state;
}

OperationQueue::OperationQueue(std::string name, int maxConcurrent)
    : m_shared(std::make_shared<Operation::Shared>(std::move(name), maxConcurrent)) {}

OperationQueue::~OperationQueue() {
    cancelAllOperations();
}

const std::string& OperationQueue::name() const {
    return m_shared->name;
}

std::shared_ptr<Operation> OperationQueue::addOperation(std::function<void()> block) {
    std::shared_ptr<Operation> op(new Operation(m_shared, std::move(block)));
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->waiting.push_back(op);
    }
    m_shared->startWhatFits();
    return op;
}

void OperationQueue::cancelAllOperations() {
    std::deque<std::shared_ptr<Operation>> waiting;
    std::vector<std::shared_ptr<Operation>> executing;
    {
        std::lock_guard guard(m_shared->lock);
        waiting.swap(m_shared->waiting);
        executing = m_shared->executing;
        if (m_shared->countLocked() == 0) m_shared->allFinished.notify_all();
    }
    std::vector<std::function<void()>> dropped;
    for (auto& op : waiting) dropped.push_back(op->cancelIfWaiting());
    for (auto& op : executing) op->cancelIfWaiting();
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
    if (detail::threadContext().operationQueueName == &m_shared->name) {
        PlatformLog::error("OperationQueue",
                           "waitUntilAllOperationsAreFinished called from an operation of \"" +
                               m_shared->name + "\": it would wait for itself; returning");
        return;
    }
    std::unique_lock guard(m_shared->lock);
    m_shared->allFinished.wait(guard, [this] { return m_shared->countLocked() == 0; });
}

std::size_t OperationQueue::operationCount() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->countLocked();
}

int OperationQueue::maxConcurrent() const {
    std::lock_guard guard(m_shared->lock);
    return m_shared->maxConcurrent;
}

void OperationQueue::setMaxConcurrent(int maxConcurrent) {
    {
        std::lock_guard guard(m_shared->lock);
        m_shared->maxConcurrent = std::max(1, maxConcurrent);
    }
    m_shared->startWhatFits();
}

}  // namespace ko
