// The easy asynchronous task: its life is a hand-off between two threads. The
// background job and the main-thread job each hold the task weakly and lock
// it for their run; between execute() and the end of the main-thread job the
// task's own extender keeps it alive, and that job terminates the extender
// whatever happens inside it (a throwing completion or listener included),
// so no task outlives its ending.
#include "Biz/Framework/EasyAsyncTask.h"

#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/Block_IExceptionHandler.h"
#include "Biz/Framework/Block_IFinishListener.h"
#include "Biz/Framework/Block_IProgressUpdateListener.h"
#include "Biz/Framework/ExecutionHelper.h"
#include "Biz/Log/LogHelper.h"

#include <any>
#include <utility>

namespace ko {

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::create(std::weak_ptr<void> bindObject) {
    auto task = std::make_shared<EasyAsyncTask>(PassKey{}, std::move(bindObject));
    task->linkProgress();
    return task;
}

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::asyncTaskWithBlock(BackgroundBlock block) {
    return create()->setBackgroundRunnableBlock(std::move(block));
}

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::asyncTaskWithBindObject(std::weak_ptr<void> bindObject,
                                                                      BackgroundBlock block) {
    return create(std::move(bindObject))->setBackgroundRunnableBlock(std::move(block));
}

EasyAsyncTask::EasyAsyncTask(PassKey, std::weak_ptr<void> bindObject)
    : m_onCancel(EventPort::create(WeakOwner(static_cast<const void*>(this)))),
      m_taskControl(ExecutionControl::create(m_onCancel, std::move(bindObject))) {}

EasyAsyncTask::~EasyAsyncTask() {
    // The progress link reaches this task; end it before the members go.
    disposeResources();
}

void EasyAsyncTask::linkProgress() {
    std::weak_ptr<EasyAsyncTask> weak = weak_from_this();
    m_taskControl->onProgressUpdate()->bindEventListener(
        Block_IEventListener::create([weak](const void*, const std::any& data) {
            const auto task = weak.lock();
            if (!task) return;
            const auto* json = std::any_cast<nlohmann::ordered_json>(&data);
            task->publishProgressUpdate(json ? *json : nlohmann::ordered_json());
        }),
        this);
}

// ---- Configuration ----

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::setBackgroundRunnable(
    std::shared_ptr<IBackgroundRunnable> runner) {
    std::lock_guard lock(m_lock);
    m_runner = std::move(runner);
    return shared_from_this();
}

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::setBackgroundRunnableBlock(BackgroundBlock block) {
    return setBackgroundRunnable(Block_IBackgroundRunnable::create(std::move(block)));
}

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::setExceptionHandler(
    std::shared_ptr<IExceptionHandler> handler) {
    std::lock_guard lock(m_lock);
    m_exHandler = std::move(handler);
    return shared_from_this();
}

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::setExceptionHandlerBlock(ExceptionBlock block) {
    return setExceptionHandler(Block_IExceptionHandler::exceptionHandlerWithBlock(std::move(block)));
}

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::setProgressUpdateListener(
    std::shared_ptr<IProgressUpdateListener> listener) {
    std::lock_guard lock(m_lock);
    m_progressListener = std::move(listener);
    return shared_from_this();
}

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::setProgressUpdateListenerBlock(ProgressBlock block) {
    return setProgressUpdateListener(Block_IProgressUpdateListener::create(std::move(block)));
}

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::setFinishListener(std::shared_ptr<IFinishListener> listener) {
    std::lock_guard lock(m_lock);
    m_finListener = std::move(listener);
    return shared_from_this();
}

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::setFinishListenerBlock(FinishBlock block) {
    return setFinishListener(Block_IFinishListener::create(std::move(block)));
}

std::shared_ptr<IBackgroundRunnable> EasyAsyncTask::runner() const {
    std::lock_guard lock(m_lock);
    return m_runner;
}

std::shared_ptr<IExceptionHandler> EasyAsyncTask::exHandler() const {
    std::lock_guard lock(m_lock);
    return m_exHandler;
}

std::shared_ptr<IProgressUpdateListener> EasyAsyncTask::progressListener() const {
    std::lock_guard lock(m_lock);
    return m_progressListener;
}

std::shared_ptr<IFinishListener> EasyAsyncTask::finListener() const {
    std::lock_guard lock(m_lock);
    return m_finListener;
}

std::optional<Exception> EasyAsyncTask::exception() const {
    std::lock_guard lock(m_lock);
    return m_exception;
}

std::shared_ptr<LifeCycleExtender> EasyAsyncTask::lifeCycleExtender() const {
    std::lock_guard lock(m_lock);
    return m_lifeCycleExtender;
}

// ---- Running ----

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::execute() {
    auto self = shared_from_this();
    if (!runner()) return self;
    {
        std::lock_guard lock(m_lock);
        m_lifeCycleExtender = LifeCycleExtender::lifeCycleExtenderWithObject(self);
    }
    std::weak_ptr<EasyAsyncTask> weak = self;
    ExecutionHelper::invoke(
        [weak] {
            if (const auto task = weak.lock()) task->runInBackground();
        },
        nullptr, __FILE__, __LINE__);
    return self;
}

std::shared_ptr<EasyAsyncTask> EasyAsyncTask::cancel() {
    m_isCanceled.store(true);
    EventPort::fireEvent(m_onCancel, static_cast<const void*>(this), std::any());
    return shared_from_this();
}

void EasyAsyncTask::runInBackground() {
    std::shared_ptr<ICallbackRunnable> result;
    const auto step = runner();
    if (step && !m_taskControl->isCancelled()) {
        try {
            result = step->runOnBackgroundThread(m_taskControl);
        } catch (...) {
            const Exception caught = Exception::fromCurrentException();
            {
                std::lock_guard lock(m_lock);
                m_exception = caught;
            }
            LogHelper::logException(caught);
            result = nullptr;
        }
    }
    postExecute(std::move(result));
}

void EasyAsyncTask::postExecute(std::shared_ptr<ICallbackRunnable> result) {
    if (!runner()) {
        terminateExtender();
        return;
    }
    std::weak_ptr<EasyAsyncTask> weak = weak_from_this();
    ExecutionHelper::invokeOnMainThread(
        [weak, result = std::move(result)] {
            if (const auto task = weak.lock()) task->finishOnMainThread(result);
        },
        __FILE__, __LINE__);
}

void EasyAsyncTask::finishOnMainThread(const std::shared_ptr<ICallbackRunnable>& result) {
    // Ends the extender even when a completion or a listener throws (the
    // exception then goes on to the main-thread runner's handler).
    struct TerminateAtExit {
        EasyAsyncTask* task;
        ~TerminateAtExit() { task->terminateExtender(); }
    } terminateAtExit{this};

    FinishCode code = kCompleted;
    if (m_taskControl->isCancelled()) {
        code = kCancelled;
    } else if (const std::optional<Exception> failure = exception()) {
        if (const auto handler = exHandler())
            handler->handleException(&*failure);
        else
            LogHelper::logException(*failure);
        code = kFailed;
    } else if (result) {
        result->runOnMainThread();
    }
    if (const auto listener = finListener()) listener->onFinish(code);
}

void EasyAsyncTask::terminateExtender() {
    if (const auto extender = lifeCycleExtender()) extender->terminate();
}

nlohmann::ordered_json EasyAsyncTask::publishProgressUpdate(const nlohmann::ordered_json& data) {
    if (const auto listener = progressListener()) {
        ExecutionHelper::invokeOnMainThread([listener, data] { listener->onProgressUpdate(data); }, __FILE__,
                                            __LINE__);
    }
    return data;
}

}  // namespace ko
