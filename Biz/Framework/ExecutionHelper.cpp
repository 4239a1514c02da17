// The execution helpers. Each form wraps the caller's block in the catch its
// contract names and hands it to a queue; none of them lets an exception
// escape into a queue's own loop except the guarded run without a handler,
// whose exception the queue logs.
//
// The process-wide values (default operation queue, class cache) are created
// on first use and never destroyed: operations and lookups may still run on
// worker threads while static destructors run at exit.
//
// The bounded parallel run blocks its caller; it waits on a counting slot
// semaphore while started blocks run on the worker pool, each after its
// interval on the default clock. Its caller must therefore not be a block the
// run itself waits for.
#include "Biz/Framework/ExecutionHelper.h"

#include "Biz/Framework/BlockOperationHelper.h"
#include "Biz/Framework/ExecutionControl.h"
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "Biz/Log/LogHelper.h"
#include "platform/MainQueue.h"
#include "platform/WorkerPool.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace ko {
namespace {

constexpr const char* kInvokeQueueNil = "invokeQueue nil";

// Runs the block; an exception goes unchanged to the shared handler.
void runHandingToGlobal(const ExecutionHelper::Block& block) {
    if (!block) return;
    std::optional<Exception> caught;
    try {
        block();
        return;
    } catch (...) {
        caught = Exception::fromCurrentException();
    }
    GlobalExceptionHandler::sharedInstance()->handleException(&*caught);
}

// Runs the block; an exception is logged and goes no further.
void runLoggingException(const ExecutionHelper::Block& block) {
    if (!block) return;
    try {
        block();
    } catch (...) {
        LogHelper::logException(Exception::fromCurrentException());
    }
}

Clock::Duration seconds(int count) {
    return std::chrono::seconds(std::max(count, 0));
}

}  // namespace

OperationQueue& ExecutionHelper::defaultQueue() {
    static auto* queue = new OperationQueue(kDefaultQueueName, kDefaultQueueMaxConcurrent);
    return *queue;
}

void ExecutionHelper::invokeOnMainThread(Block block) {
    if (MainQueue::isMainThread()) {
        runHandingToGlobal(block);
        return;
    }
    MainQueue::post([block = std::move(block)] { runHandingToGlobal(block); });
}

void ExecutionHelper::invokeOnMainThread(Block block, std::string fileName, int lineNumber) {
    invokeOnMainThreadWithExceptionHandler(GlobalExceptionHandler::sharedInstance(), std::move(block),
                                           std::move(fileName), lineNumber);
}

void ExecutionHelper::invokeOnMainThreadWithExceptionHandler(std::shared_ptr<IExceptionHandler> handler,
                                                             Block block, std::string fileName,
                                                             int lineNumber) {
    if (MainQueue::isMainThread()) {
        if (block) block();
        return;
    }
    MainQueue::post(BlockOperationHelper::blockOperationWithBlock(std::move(block), std::move(fileName),
                                                                  lineNumber, std::move(handler)));
}

void ExecutionHelper::invoke(Block block, OperationQueue* queue) {
    OperationQueue& target = queue ? *queue : defaultQueue();
    target.addOperation([block = std::move(block)] { runHandingToGlobal(block); });
}

void ExecutionHelper::invoke(Block block, OperationQueue* queue, std::string fileName, int lineNumber) {
    OperationQueue& target = queue ? *queue : defaultQueue();
    target.addOperation(BlockOperationHelper::blockOperationWithBlock(
        std::move(block), std::move(fileName), lineNumber, GlobalExceptionHandler::sharedInstance()));
}

void ExecutionHelper::invokeQueue(const std::shared_ptr<SerialQueue>& queue, Block block) {
    if (!queue) {
        LogHelper::logWithLevel(LogHelper::kError, LogHelper::tag(__func__, __LINE__), kInvokeQueueNil);
        runLoggingException(block);
        return;
    }
    // async() runs in place exactly when the caller runs on this very queue.
    queue->async([block = std::move(block)] { runLoggingException(block); });
}

void ExecutionHelper::invokeSynQueue(const std::shared_ptr<SerialQueue>& queue, const Block& block) {
    if (!queue) {
        LogHelper::logWithLevel(LogHelper::kError, LogHelper::tag(__func__, __LINE__), kInvokeQueueNil);
        runLoggingException(block);
        return;
    }
    // sync() notices a caller already on this queue (or holding it further out)
    // and runs in place with an error logged, instead of waiting for itself.
    queue->sync([&block] { runLoggingException(block); });
}

void ExecutionHelper::invokeWithExceptionCatch(const Block& block, const std::string& fileName,
                                               int lineNumber) {
    if (!block) return;
    try {
        block();
    } catch (...) {
        const Exception caught = Exception::fromCurrentException();
        LogHelper::logWithLevel(
            LogHelper::kError, LogHelper::tag(__func__, __LINE__),
            "invokeWithExceptionCatch filename:" + fileName + " line:" + std::to_string(lineNumber));
        LogHelper::logException(caught);
    }
}

std::shared_ptr<const RegisteredClass> ExecutionHelper::getClassByName(const std::string& name) {
    if (name.empty()) return nullptr;
    struct Cache {
        std::mutex lock;
        std::unordered_map<std::string, std::shared_ptr<const RegisteredClass>> classes;
    };
    static auto* cache = new Cache;
    std::lock_guard guard(cache->lock);
    const auto found = cache->classes.find(name);
    if (found != cache->classes.end()) return found->second;
    std::shared_ptr<const RegisteredClass> registered = RegisteredClass::lookup(name);
    if (registered) cache->classes.emplace(name, registered);
    return registered;
}

// ---- Paced chain ----

namespace {

struct PacedChain {
    std::vector<ExecutionHelper::Block> blocks;
    Clock::Duration interval;
    std::function<bool()> control;
    ExecutionHelper::Block completeHandler;

    void complete() const {
        if (completeHandler) completeHandler();
    }
};

// One step: ask the control, run blocks[index], then complete or schedule the
// next step. The scheduled step holds the queue until it has run, so a chain
// runs to its completion even when its owner lets the queue go meanwhile.
void runChainStep(const std::shared_ptr<PacedChain>& chain, const std::shared_ptr<SerialQueue>& queue,
                  std::size_t index) {
    if (chain->control && !chain->control()) {
        chain->complete();
        return;
    }
    runLoggingException(chain->blocks[index]);
    if (index + 1 >= chain->blocks.size()) {
        chain->complete();
        return;
    }
    queue->after(chain->interval, [chain, queue, next = index + 1] { runChainStep(chain, queue, next); });
}

}  // namespace

void ExecutionHelper::executeMultiBlocks(std::vector<Block> blocks, const std::shared_ptr<SerialQueue>& queue,
                                         int intervalSeconds, std::function<bool()> control,
                                         Block completeHandler) {
    if (blocks.empty()) {
        if (completeHandler) completeHandler();
        return;
    }
    if (!queue) {
        LogHelper::logWithLevel(LogHelper::kError, LogHelper::tag(__func__, __LINE__), kInvokeQueueNil);
        return;
    }
    auto chain = std::make_shared<PacedChain>(PacedChain{std::move(blocks), seconds(intervalSeconds),
                                                         std::move(control), std::move(completeHandler)});
    runChainStep(chain, queue, 0);
}

// ---- Bounded parallel run ----

namespace {

struct ParallelRun {
    std::mutex lock;
    std::condition_variable changed;
    long freeSlots = 1;
    int running = 0;
    std::vector<std::exception_ptr> failures;  // in the order the blocks failed

    // Serialises the control's publications, so progress only ever grows.
    std::mutex publishLock;
    std::size_t finished = 0;
    std::size_t total = 0;
};

void runOneBlock(const std::shared_ptr<ParallelRun>& run, const ExecutionHelper::Block& block,
                 const std::shared_ptr<ExecutionControl>& control) {
    std::exception_ptr failure;
    try {
        if (block) block();
        if (control) {
            std::lock_guard publishing(run->publishLock);
            ++run->finished;
            control->publishProgress(
                100.0 * static_cast<double>(run->finished) / static_cast<double>(run->total), nullptr);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    std::lock_guard guard(run->lock);
    if (failure) run->failures.push_back(std::move(failure));
    ++run->freeSlots;
    --run->running;
    run->changed.notify_all();
}

nlohmann::ordered_json describeFailure(const std::exception_ptr& failure) {
    const Exception e = Exception::fromExceptionPtr(failure);
    return {
        {"className", e.className()}, {"name", e.name()}, {"reason", e.reason()}, {"userInfo", e.userInfo()}};
}

}  // namespace

void ExecutionHelper::executeMultiBlocks(std::vector<Block> blocks, long maxThreads, int intervalSeconds,
                                         const std::shared_ptr<ExecutionControl>& control) {
    if (blocks.empty() || (control && control->isCancelled())) return;
    auto run = std::make_shared<ParallelRun>();
    run->freeSlots = std::max(maxThreads, 1L);
    run->total = blocks.size();
    const Clock::Duration interval = seconds(intervalSeconds);

    for (Block& block : blocks) {
        if (control && control->isCancelled()) break;
        std::unique_lock guard(run->lock);
        run->changed.wait(guard, [&] { return run->freeSlots > 0; });
        if (control && control->isCancelled()) break;
        --run->freeSlots;
        ++run->running;
        guard.unlock();
        WorkerPool::shared().after(
            interval, [run, block = std::move(block), control] { runOneBlock(run, block, control); });
    }

    std::vector<std::exception_ptr> failures;
    {
        std::unique_lock guard(run->lock);
        run->changed.wait(guard, [&] { return run->running == 0; });
        failures.swap(run->failures);
    }
    if (failures.size() == 1) std::rethrow_exception(failures.front());
    if (failures.size() > 1) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& failure : failures) list.push_back(describeFailure(failure));
        throw Exception(kMultiOperationFailedName, kMultiOperationFailedReason, {{kExceptionListKey, list}});
    }
}

}  // namespace ko
