// ko::SerialQueue: a named serial dispatch queue that owns no thread.
//
// Blocks run one at a time, in the order they were submitted, on the shared
// WorkerPool (the main queue's blocks on the main thread, see MainQueue).
// Queues are cheap (a mutex and a list), so one per manager, chat or record is
// fine. While a block runs, the thread knows its queue: `isCurrent()`,
// `current()` and `currentLabel()` answer by queue identity, never by label,
// since many queues share a label.
//
// Destroying a queue drops its pending and delayed blocks (their captures are
// destroyed by the destroying call); a block that a worker already took runs
// to its end, and no block starts afterwards.
//
// Every member is safe from any thread. A SerialQueue is made by create() and
// held by shared_ptr; callers that only need to reach it later keep a weak_ptr.
//
// Thread affinity: blocks run on the shared WorkerPool, one at a time; every
// member is safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/Clock.h"

namespace ko {

namespace detail {
struct QueueCore;
}

class SerialQueue {
    struct PassKey {};

public:
    using Block = std::function<void()>;

    // `clock` times after(); none means the default clock at the time of each call.
    static std::shared_ptr<SerialQueue> create(std::string label, std::shared_ptr<Clock> clock = nullptr);

    SerialQueue(PassKey, std::shared_ptr<detail::QueueCore> core);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const;

    // Runs the block on this queue: at once, inline, when the caller already
    // runs on this queue; otherwise it is queued and the call returns.
    void async(Block block);
    // Queues the block behind everything already submitted, also when called
    // from this queue (the plain dispatch: use it to yield or to keep FIFO).
    void post(Block block);
    // Runs the block on this queue and returns when it has run; an exception it
    // throws reaches the caller. Called from this queue, the block runs inline
    // and an error is logged (waiting would hang the thread).
    void sync(const Block& block);
    // Queues the block once `delay` has passed on the queue's clock; a delay of
    // zero or less queues it at once. Dropped when the queue is gone by then.
    void after(Clock::Duration delay, Block block);

    // Whether the calling thread runs a block of this queue (the main queue:
    // whether the caller is on the main thread).
    bool isCurrent() const;
    // The clock that times after() right now.
    std::shared_ptr<Clock> clock() const;

    // The queue whose block the calling thread runs; on the main thread outside
    // any other queue's block, the main queue; null elsewhere.
    static std::shared_ptr<SerialQueue> current();
    // The label of current(); elsewhere the operation queue's name inside an
    // operation, or "thread <id>" with the OS thread id.
    static std::string currentLabel();

private:
    friend class MainQueue;
    static std::shared_ptr<SerialQueue> createMain(std::string label);

    std::shared_ptr<detail::QueueCore> m_core;
};

}  // namespace ko
