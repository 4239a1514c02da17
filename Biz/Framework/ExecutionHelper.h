// ko::ExecutionHelper: how the application hops between threads.
//
// Every form runs its block under exception catching:
// - main thread (`invokeOnMainThread`): on the main thread the block runs at
//   once, elsewhere it is posted to the main queue. The plain form hands an
//   exception unchanged to the shared GlobalExceptionHandler; the forms with a
//   file name and line make it a "BlockOperationException" (see
//   BlockOperationHelper), except that on the main thread those forms run the
//   block at once with no catch at all;
// - operation queue (`invoke`): the given queue, or the shared
//   "defaultExecutionHelperQueue" of at most 20 concurrent operations;
// - serial queue (`invokeQueue`, `invokeSynQueue`) and the calling thread
//   (`invokeWithExceptionCatch`): exceptions are logged.
// Besides, a cached class lookup by name and two runners for lists of blocks:
// a paced chain on a serial queue and a bounded parallel run.
//
// Delays go through clocks: the paced chain through its queue's clock, the
// bounded run through the default clock (Clock::setDefaultClock), so tests
// drive them with a ManualClock.
//
// Thread affinity: static functions only, all safe from any thread; where each
// block runs is said per function.
#pragma once

#include "Biz/Framework/IExceptionHandler.h"
#include "Biz/Framework/RegisteredClass.h"
#include "platform/OperationQueue.h"
#include "platform/SerialQueue.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ko {

class ExecutionControl;

class ExecutionHelper {
public:
    using Block = std::function<void()>;

    static constexpr const char* kDefaultQueueName = "defaultExecutionHelperQueue";
    static constexpr int kDefaultQueueMaxConcurrent = 20;
    static constexpr const char* kMultiOperationFailedName = "MultiOperationFailedException";
    static constexpr const char* kMultiOperationFailedReason =
        "Exception found in multiple block operations.";
    static constexpr const char* kExceptionListKey = "exceptionList";

    ExecutionHelper() = delete;

    // The shared operation queue of invoke() (created on first use, kept for the process).
    static OperationQueue& defaultQueue();

    // On the main thread: runs the block at once; elsewhere: posts it to the main
    // queue and returns. An exception goes unchanged to the global handler.
    static void invokeOnMainThread(Block block);
    // As invokeOnMainThreadWithExceptionHandler() with the global handler.
    static void invokeOnMainThread(Block block, std::string fileName, int lineNumber);
    // On the main thread: runs the block at once with no catch (an exception
    // reaches the caller). Elsewhere: posts a guarded run with this file name,
    // line and handler (none: the wrapped exception is thrown on the main queue,
    // which logs it).
    static void invokeOnMainThreadWithExceptionHandler(std::shared_ptr<IExceptionHandler> handler,
                                                       Block block, std::string fileName, int lineNumber);

    // Adds an operation running the block to `queue` (the default queue when
    // null); an exception goes unchanged to the global handler.
    static void invoke(Block block, OperationQueue* queue);
    // The same as a guarded run with this file name and line and the global handler.
    static void invoke(Block block, OperationQueue* queue, std::string fileName, int lineNumber);

    // Runs the block on `queue`: inline when the caller already runs on that
    // very queue (identity, not label), otherwise queued behind its work. An
    // exception is logged. No queue: logs "invokeQueue nil" and runs inline.
    static void invokeQueue(const std::shared_ptr<SerialQueue>& queue, Block block);
    // Runs the block on `queue` and waits for it; an exception is logged. Called
    // from a block of that queue it runs inline and logs an error instead of
    // waiting for itself. No queue: as invokeQueue().
    static void invokeSynQueue(const std::shared_ptr<SerialQueue>& queue, const Block& block);
    // Runs the block now on the calling thread; an exception is logged with the
    // file name and line and goes no further.
    static void invokeWithExceptionCatch(const Block& block, const std::string& fileName, int lineNumber);

    // The class registered under `name` (see RegisteredClass), or null for an
    // empty or unknown name. Answers are cached; an unknown name is not, so it
    // is asked again next time.
    static std::shared_ptr<const RegisteredClass> getClassByName(const std::string& name);

    // Paced chain. Runs blocks[0] at once on the calling thread, then each later
    // block on `queue`, `intervalSeconds` after the previous one finished; asks
    // `control` (when given) before every block and stops, calling
    // `completeHandler`, once it answers false; calls `completeHandler` (when
    // given) after the last block, on the queue (at once for an empty list). No
    // queue: logs "invokeQueue nil" and does nothing. An exception from a block
    // is logged and the chain goes on. A pending step holds the queue until it
    // runs, so the chain finishes (completion included) even when the caller
    // lets the queue go after starting it.
    static void executeMultiBlocks(std::vector<Block> blocks, const std::shared_ptr<SerialQueue>& queue,
                                   int intervalSeconds, std::function<bool()> control, Block completeHandler);

    // Bounded parallel run: starts the blocks in order on the worker pool, at
    // most `maxThreads` at a time (below 1 counts as 1), each `intervalSeconds`
    // after it was given its slot, and returns when every started block has
    // finished. Stops starting blocks once `control` is cancelled (nothing at
    // all when it already is). After k of n blocks finished normally the
    // control publishes k/n x 100 % of its own work. Then throws: one failure's
    // own exception, or "MultiOperationFailedException" whose user info
    // "exceptionList" describes each failure (className, name, reason, userInfo).
    static void executeMultiBlocks(std::vector<Block> blocks, long maxThreads, int intervalSeconds,
                                   const std::shared_ptr<ExecutionControl>& control);
};

}  // namespace ko
