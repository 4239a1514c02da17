// ko::OperationQueue: runs operations concurrently on the shared WorkerPool,
// at most `maxConcurrent` at a time, in the order they were added.
//
// Operations waiting for a slot can be cancelled (one by its handle, or all):
// a cancelled waiting operation never runs and its block is released at once.
// A running operation is never interrupted; cancelling it only sets the flag
// its block may poll. Destroying the queue cancels what waits; what runs
// finishes. Every member is safe from any thread.
//
// Thread affinity: any thread; operations run on the shared WorkerPool.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace ko {

class OperationQueue;

// The handle of one added operation. Safe from any thread.
class Operation {
public:
    enum class State { Waiting, Executing, Finished, Cancelled };

    // Cancels the operation: a waiting one never runs, a running one only
    // sees isCancelled() turn true.
    void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    // Finished: it ran to its end, or was cancelled before it started.
    bool isFinished() const;
    State state() const;

    // The queue's shared state (defined with the queue).
    struct Shared;

private:
    friend class OperationQueue;
    friend struct Shared;
    Operation(std::weak_ptr<Shared> queue, std::function<void()> block)
        : m_queue(std::move(queue)), m_block(std::move(block)) {}

    // Waiting -> Executing; false (and nothing changes) when it was cancelled.
    bool begin();
    void end();
    // Waiting -> Cancelled, handing back the block to release outside the lock.
    std::function<void()> cancelIfWaiting();

    std::weak_ptr<Shared> m_queue;
    mutable std::mutex m_lock;
    std::function<void()> m_block;  // released once run or cancelled
    State m_state = State::Waiting;
    bool m_cancelRequested = false;
};

class OperationQueue {
public:
    static constexpr int kDefaultMaxConcurrent = 20;

    explicit OperationQueue(std::string name = {}, int maxConcurrent = kDefaultMaxConcurrent);
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    const std::string& name() const;

    // Adds an operation; it starts when a slot is free. An exception escaping
    // the block is logged with the queue's name.
    std::shared_ptr<Operation> addOperation(std::function<void()> block);
    // Cancels every operation added so far (see Operation::cancel).
    void cancelAllOperations();
    // Returns once no operation waits or runs. Called from one of this queue's
    // own operations it would wait for itself: it logs an error and returns.
    void waitUntilAllOperationsAreFinished();

    // Operations added and not yet finished (waiting or running).
    std::size_t operationCount() const;
    int maxConcurrent() const;
    // Values below 1 count as 1. Raising the bound starts waiting operations at once.
    void setMaxConcurrent(int maxConcurrent);

private:
    std::shared_ptr<Operation::Shared> m_shared;
};

}  // namespace ko
