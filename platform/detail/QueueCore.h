// ko::detail::QueueCore: the shared state of one serial queue, and the
// thread-local record of what the calling thread is running. Internal to the
// queue runtime (SerialQueue, MainQueue, OperationQueue).
//
// The core outlives its SerialQueue while a drain job or timer still refers to
// it; `dead` tells them the queue is gone. All fields but the immutable ones are
// guarded by `lock`.
//
// Thread affinity: any thread; every field but the immutable ones is guarded by
// `lock`, and the running-queue record is thread-local.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace ko {
class SerialQueue;
}

namespace ko::detail {

struct QueueCore : std::enable_shared_from_this<QueueCore> {
    using Block = std::function<void()>;
    using Scheduler = void (*)(std::function<void()> drainJob);

    QueueCore(std::string l, std::shared_ptr<Clock> c, bool main, Scheduler s)
        : label(std::move(l)), clock(std::move(c)), isMain(main), scheduler(s) {}

    const std::string label;
    const std::shared_ptr<Clock> clock;  // null: the default clock
    const bool isMain;
    const Scheduler scheduler;  // where drain jobs run (the pool, or the main thread)

    // A delayed block waiting in a clock, so destruction can cancel it.
    struct Timer {
        std::uint64_t seq;
        std::shared_ptr<Clock> clock;
        Clock::TimerId id;  // 0 while the clock has not answered yet
    };

    std::mutex lock;
    // Pending blocks are pending[head..]: a vector allocates nothing while
    // empty, which keeps idle queues small (a deque allocates at construction).
    std::vector<Block> pending;
    std::size_t head = 0;
    bool scheduled = false;  // a drain job is queued or running, or a sync holds the queue
    bool dead = false;
    std::vector<Timer> timers;
    std::uint64_t nextTimerSeq = 1;
    std::weak_ptr<SerialQueue> owner;  // set once by the creator, before the core is shared

    bool hasPendingLocked() const { return head < pending.size(); }
    Block takeFrontLocked();

    // Adds a block at the tail; answers false (and leaves the block with the
    // caller) when the queue is gone.
    bool enqueue(Block& block);
    // Runs up to a batch of blocks; hands itself back to the scheduler when more remain.
    void drain();
    // Ends a hold taken by a synchronous caller that ran its block in place.
    void releaseHold();
    // Marks the queue gone and hands back what was waiting, for the caller to
    // destroy outside the lock.
    void kill(std::vector<Block>& blocks, std::vector<Timer>& timers);
};

// What the calling thread runs: set around every block of a queue and every operation.
// `outer` links the contexts this thread is nested in (a block that synced
// onto another queue, which ran the block in place), so a queue held further
// out can be recognised.
struct ThreadContext {
    QueueCore* queue = nullptr;
    const std::string* operationQueueName = nullptr;
    const ThreadContext* outer = nullptr;
};

ThreadContext& threadContext();
// Whether the calling thread runs a block of `core` here or further out.
bool isHeldByCallingThread(const QueueCore* core);

// Installs a context for its lifetime and restores the previous one.
class ContextScope {
public:
    explicit ContextScope(ThreadContext next) : m_saved(threadContext()) {
        next.outer = &m_saved;
        threadContext() = next;
    }
    ~ContextScope() { threadContext() = m_saved; }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ThreadContext m_saved;
};

// Runs a queued block, logging (with the queue's label) what escapes it.
void runLoggingExceptions(const std::function<void()>& block, const std::string& where);

}  // namespace ko::detail
