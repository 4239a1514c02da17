// ko::CancelOperationQueue: a private serial queue whose pending blocks can be
// cancelled one by one or all together, or run at once.
//
// Every scheduling call records a handle (IBlockObject) in the pending list and
// returns it. A block is pending from scheduling until its run starts, it is
// cancelled or the list is cleared. The scheduled run holds only weak
// references (to the handle and to this queue's state): when its turn comes it
// takes the handle out of the list and runs the handle's block only when the
// handle was still pending. So a cancelled handle never runs, even while its
// owner keeps it, and runs scheduled after the queue is gone do nothing. Each
// run is a guarded run with the global exception handler.
//
// Delays use the clock given at construction (none: the default clock).
//
// Thread affinity: every member is safe from any thread; blocks run on the
// queue's own serial queue "serialTaskQueue", in submission order, except
// those that execAndClearAllBlocks() runs on its caller's thread.
#pragma once

#include "Biz/Framework/IBlockObject.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

#include <memory>
#include <vector>

namespace ko {

class CancelOperationQueue {
public:
    using Block = IBlockObject::Block;
    static constexpr const char* kTaskQueueLabel = "serialTaskQueue";

    explicit CancelOperationQueue(std::shared_ptr<Clock> clock = nullptr);
    ~CancelOperationQueue();
    CancelOperationQueue(const CancelOperationQueue&) = delete;
    CancelOperationQueue& operator=(const CancelOperationQueue&) = delete;

    const std::shared_ptr<SerialQueue>& taskQueue() const { return m_taskQueue; }
    // The pending handles, in scheduling order.
    std::vector<std::shared_ptr<IBlockObject>> taskBlocks() const;

    // Schedules the block to run on the task queue as soon as it is free.
    std::shared_ptr<IBlockObject> dispatchAsync(Block block);
    // Runs the block on the task queue and waits for it. Called from a block of
    // the task queue, it runs the block in place and logs an error instead of
    // waiting for itself.
    std::shared_ptr<IBlockObject> dispatchSync(Block block);
    // Schedules the block to run on the task queue once `delaySeconds` have
    // passed (zero, negative or not a number: at once).
    std::shared_ptr<IBlockObject> dispatchAfter(double delaySeconds, Block block);

    // Removes the handle from the pending list: its block will not run.
    void cancelDispatchBlock(const std::shared_ptr<IBlockObject>& blockObject);
    // Empties the pending list: no pending block will run.
    void cancelAllDispatchBlock();
    // Runs every pending block now on the calling thread, in scheduling order,
    // without a catch; their scheduled runs then do nothing. The list is taken
    // before the first block runs, so a block may schedule or cancel on this
    // queue. When a block throws, the blocks before it have run and stay
    // removed, the blocks after it stay pending (their scheduled runs still
    // come), and the exception reaches the caller.
    void execAndClearAllBlocks();

    void addBlockObject(std::shared_ptr<IBlockObject> blockObject);
    void removeBlockObject(const std::shared_ptr<IBlockObject>& blockObject);

private:
    // The pending list, shared weakly with the scheduled runs.
    struct Pending;

    // A record of a new handle and the run to submit for it.
    std::pair<std::shared_ptr<IBlockObject>, Block> schedule(Block block);

    std::shared_ptr<Pending> m_pending;
    std::shared_ptr<SerialQueue> m_taskQueue;
};

}  // namespace ko
