// ko::EasyAsyncTask: slow work off the main thread, with its ending told on
// the main thread.
//
// A task runs its background step (runner) on the "defaultExecutionHelperQueue"
// (at most 20 steps at once), then, on the main thread, exactly one of:
//   cancelled          -> finish code 2 (the completion is not run)
//   the step threw     -> the exception handler (none: the log), finish code 1
//   otherwise          -> the completion the step answered (if any), finish code 0
// Progress the step publishes through its control reaches the progress
// listener on the main thread; everything the task posts to the main thread
// runs in the order posted, so progress published by the step comes before
// the completion and the finish code.
//
//   created --execute()--> running (kept alive by its extender)
//           --step done--> finishing on the main thread --> finished (extender terminated)
//   execute() without a runner: nothing runs, nothing is kept alive.
//
// cancel() may come from any thread; it is seen before the step starts (the
// step is skipped) and on the main thread after it. A running step is not
// interrupted; it may poll control->isCancelled() itself. A task is meant to
// be executed once.
//
// Thread affinity: configure it on one thread before execute(); cancel(),
// publishProgressUpdate() and the accessors are safe from any thread. The
// listeners and the handler run on the main thread.
#pragma once

#include "Biz/Framework/Block_IBackgroundRunnable.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/ExecutionControl.h"
#include "Biz/Framework/IBackgroundRunnable.h"
#include "Biz/Framework/IExceptionHandler.h"
#include "Biz/Framework/IFinishListener.h"
#include "Biz/Framework/IProgressUpdateListener.h"
#include "Biz/Framework/LifeCycleExtender.h"
#include "Biz/Framework/ResourceHost.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ko {

class EasyAsyncTask : public ResourceHost, public std::enable_shared_from_this<EasyAsyncTask> {
    struct PassKey {};

public:
    enum FinishCode : std::int64_t { kCompleted = 0, kFailed = 1, kCancelled = 2 };

    using BackgroundBlock = Block_IBackgroundRunnable::Block;
    using ExceptionBlock = std::function<void(const Exception* exception)>;
    using ProgressBlock = std::function<void(const nlohmann::ordered_json& data)>;
    using FinishBlock = std::function<void(std::int64_t code)>;

    // A task without a runner; its control works for `bindObject` (held weakly).
    static std::shared_ptr<EasyAsyncTask> create(std::weak_ptr<void> bindObject = {});
    static std::shared_ptr<EasyAsyncTask> asyncTaskWithBlock(BackgroundBlock block);
    static std::shared_ptr<EasyAsyncTask> asyncTaskWithBindObject(std::weak_ptr<void> bindObject,
                                                                  BackgroundBlock block);

    EasyAsyncTask(PassKey, std::weak_ptr<void> bindObject);
    ~EasyAsyncTask() override;

    // Setters answer the task, so calls chain.
    std::shared_ptr<EasyAsyncTask> setBackgroundRunnable(std::shared_ptr<IBackgroundRunnable> runner);
    std::shared_ptr<EasyAsyncTask> setBackgroundRunnableBlock(BackgroundBlock block);
    std::shared_ptr<EasyAsyncTask> setExceptionHandler(std::shared_ptr<IExceptionHandler> handler);
    std::shared_ptr<EasyAsyncTask> setExceptionHandlerBlock(ExceptionBlock block);
    std::shared_ptr<EasyAsyncTask> setProgressUpdateListener(
        std::shared_ptr<IProgressUpdateListener> listener);
    std::shared_ptr<EasyAsyncTask> setProgressUpdateListenerBlock(ProgressBlock block);
    std::shared_ptr<EasyAsyncTask> setFinishListener(std::shared_ptr<IFinishListener> listener);
    std::shared_ptr<EasyAsyncTask> setFinishListenerBlock(FinishBlock block);

    // Starts the task (see the class comment); nothing without a runner.
    std::shared_ptr<EasyAsyncTask> execute();
    // Marks the task cancelled and fires onCancel() with the task as sender.
    std::shared_ptr<EasyAsyncTask> cancel();
    // Hands `data` to the progress listener on the main thread; answers it.
    nlohmann::ordered_json publishProgressUpdate(const nlohmann::ordered_json& data);

    std::shared_ptr<IBackgroundRunnable> runner() const;
    std::shared_ptr<IExceptionHandler> exHandler() const;
    std::shared_ptr<IProgressUpdateListener> progressListener() const;
    std::shared_ptr<IFinishListener> finListener() const;
    std::shared_ptr<IExecutionControl> taskControl() const { return m_taskControl; }
    const std::shared_ptr<EventPort>& onCancel() const { return m_onCancel; }
    bool isCanceled() const { return m_isCanceled.load(); }
    // The exception the background step threw, if it did.
    std::optional<Exception> exception() const;
    std::shared_ptr<LifeCycleExtender> lifeCycleExtender() const;

private:
    void linkProgress();
    void runInBackground();
    void postExecute(std::shared_ptr<ICallbackRunnable> result);
    void finishOnMainThread(const std::shared_ptr<ICallbackRunnable>& result);
    void terminateExtender();

    const std::shared_ptr<EventPort> m_onCancel;
    const std::shared_ptr<ExecutionControl> m_taskControl;
    std::atomic<bool> m_isCanceled{false};

    mutable std::mutex m_lock;  // guards everything below
    std::shared_ptr<IBackgroundRunnable> m_runner;
    std::shared_ptr<IExceptionHandler> m_exHandler;
    std::shared_ptr<IProgressUpdateListener> m_progressListener;
    std::shared_ptr<IFinishListener> m_finListener;
    std::optional<Exception> m_exception;
    std::shared_ptr<LifeCycleExtender> m_lifeCycleExtender;
};

}  // namespace ko
