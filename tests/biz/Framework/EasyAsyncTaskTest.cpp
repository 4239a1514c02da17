#include "Biz/Framework/EasyAsyncTask.h"

#include "Biz/Framework/Block_ICallbackRunnable.h"
#include "Biz/Framework/Block_IExceptionHandler.h"
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "platform/MainQueue.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using ko::Block_ICallbackRunnable;
using ko::EasyAsyncTask;
using ko::Exception;
using ko::IExecutionControl;

constexpr auto kEasyTaskTimeout = std::chrono::seconds(30);

// What reached the main thread, in order; touched on the main thread only.
struct EasyTaskTrace {
    std::vector<std::string> events;
    std::vector<std::int64_t> codes;
    bool offMainThread = false;

    void note(std::string event) {
        if (!ko::MainQueue::isMainThread()) offMainThread = true;
        events.push_back(std::move(event));
    }
    void attach(const std::shared_ptr<EasyAsyncTask>& task) {
        task->setFinishListenerBlock([this](std::int64_t code) {
            note("finish " + std::to_string(code));
            codes.push_back(code);
        });
    }
    bool waitForFinish() {
        return ko::MainQueue::runUntil([this] { return !codes.empty(); }, kEasyTaskTimeout);
    }
};

void drainEasyTaskMainQueue() {
    bool drained = false;
    ko::MainQueue::post([&] { drained = true; });
    ASSERT_TRUE(ko::MainQueue::runUntil([&] { return drained; }, kEasyTaskTimeout));
}

bool waitForEasyTaskRelease(const std::weak_ptr<EasyAsyncTask>& weak) {
    return ko::MainQueue::runUntil([&] { return weak.expired(); }, kEasyTaskTimeout);
}

TEST(EasyAsyncTaskTest, WithoutARunnerNothingRunsAndTheTaskIsNotKeptAlive) {
    EasyTaskTrace trace;
    auto task = EasyAsyncTask::create();
    trace.attach(task);
    task->execute();
    std::weak_ptr<EasyAsyncTask> weak = task;
    task.reset();
    EXPECT_TRUE(weak.expired());
    drainEasyTaskMainQueue();
    EXPECT_TRUE(trace.events.empty());
}

TEST(EasyAsyncTaskTest, CompletionProgressAndFinishRunOnTheMainThreadInOrderAndTheTaskIsThenReleased) {
    EasyTaskTrace trace;
    std::weak_ptr<EasyAsyncTask> weak;
    {
        auto task = EasyAsyncTask::asyncTaskWithBlock([&trace](
                                                          const std::shared_ptr<IExecutionControl>& control) {
            control->publishProgress(50, {{"step", "half"}});
            return Block_ICallbackRunnable::callbackRunnableWithBlock([&trace] { trace.note("completion"); });
        });
        task->setProgressUpdateListenerBlock([&trace](const nlohmann::ordered_json& data) {
            trace.note("progress " + data.value("step", std::string()) + " " +
                       std::to_string(data.value("percentage", -1.0)));
        });
        trace.attach(task);
        weak = task;
        task->execute();
    }
    EXPECT_FALSE(weak.expired()) << "the running task must keep itself alive";
    ASSERT_TRUE(trace.waitForFinish());
    EXPECT_EQ(trace.events, (std::vector<std::string>{"progress half 50.000000", "completion", "finish 0"}));
    EXPECT_FALSE(trace.offMainThread);
    // The worker may still hold the task for a moment after posting its ending.
    EXPECT_TRUE(waitForEasyTaskRelease(weak)) << "the finished task must let itself go";
}

TEST(EasyAsyncTaskTest, AStepThatAnswersNoCompletionFinishesWithZero) {
    EasyTaskTrace trace;
    auto task = EasyAsyncTask::asyncTaskWithBlock([](const auto&) { return nullptr; });
    trace.attach(task);
    task->execute();
    ASSERT_TRUE(trace.waitForFinish());
    EXPECT_EQ(trace.events, (std::vector<std::string>{"finish 0"}));
}

TEST(EasyAsyncTaskTest, CancelBeforeTheStepStartsSkipsTheStepAndFinishesWithTwo) {
    EasyTaskTrace trace;
    std::atomic<bool> ran{false};
    auto task = EasyAsyncTask::asyncTaskWithBlock([&ran](const auto&) {
        ran = true;
        return nullptr;
    });
    trace.attach(task);
    task->cancel();
    EXPECT_TRUE(task->isCanceled());
    EXPECT_TRUE(task->taskControl()->isCancelled());
    task->execute();
    ASSERT_TRUE(trace.waitForFinish());
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(trace.events, (std::vector<std::string>{"finish 2"}));
}

TEST(EasyAsyncTaskTest, CancelWhileTheStepRunsLetsItEndButSkipsTheCompletion) {
    EasyTaskTrace trace;
    std::promise<void> started, cancelled;
    auto task = EasyAsyncTask::asyncTaskWithBlock([&, cancelledFuture = cancelled.get_future().share()](
                                                      const std::shared_ptr<IExecutionControl>& control) {
        started.set_value();
        cancelledFuture.wait();
        EXPECT_TRUE(control->isCancelled());
        return Block_ICallbackRunnable::callbackRunnableWithBlock([&trace] { trace.note("completion"); });
    });
    trace.attach(task);
    task->execute();
    ASSERT_EQ(started.get_future().wait_for(kEasyTaskTimeout), std::future_status::ready);
    task->cancel();
    cancelled.set_value();
    ASSERT_TRUE(trace.waitForFinish());
    EXPECT_EQ(trace.events, (std::vector<std::string>{"finish 2"}));
}

TEST(EasyAsyncTaskTest, AThrowingStepGoesToTheHandlerOrTheLogAndFinishesWithOne) {
    for (const bool withHandler : {true, false}) {
        SCOPED_TRACE(withHandler ? "with a handler" : "without a handler");
        kotest::LogCapture capture;
        EasyTaskTrace trace;
        auto task =
            EasyAsyncTask::asyncTaskWithBlock([](const auto&) -> std::shared_ptr<ko::ICallbackRunnable> {
                throw Exception("EasyTaskStepFailed", "disk full");
            });
        std::vector<std::string> handled;
        if (withHandler) {
            task->setExceptionHandlerBlock([&](const Exception* e) {
                trace.note("handler");
                handled.push_back(e ? e->name() : "");
            });
        }
        trace.attach(task);
        task->execute();
        ASSERT_TRUE(trace.waitForFinish());
        ASSERT_TRUE(task->exception().has_value());
        EXPECT_EQ(task->exception()->name(), "EasyTaskStepFailed");
        if (withHandler) {
            EXPECT_EQ(trace.events, (std::vector<std::string>{"handler", "finish 1"}));
            EXPECT_EQ(handled, (std::vector<std::string>{"EasyTaskStepFailed"}));
        } else {
            EXPECT_EQ(trace.events, (std::vector<std::string>{"finish 1"}));
        }
        EXPECT_GE(capture.errorsContaining("EasyTaskStepFailed"), 1);
        EXPECT_FALSE(trace.offMainThread);
    }
}

TEST(EasyAsyncTaskTest, AThrowingCompletionGoesToTheGlobalHandlerAndTheTaskIsStillReleased) {
    std::vector<std::string> seen;
    ko::GlobalExceptionHandler::sharedInstance()->setHandler(
        ko::Block_IExceptionHandler::exceptionHandlerWithBlock([&](const Exception* e) {
            seen.push_back(e->name() + "/" + (e->innerException() ? e->innerException()->name() : ""));
        }));
    std::weak_ptr<EasyAsyncTask> weak;
    {
        auto task = EasyAsyncTask::asyncTaskWithBlock([](const auto&) {
            return Block_ICallbackRunnable::callbackRunnableWithBlock(
                [] { throw Exception("EasyTaskCompletionFailed", "window gone"); });
        });
        weak = task;
        task->execute();
    }
    EXPECT_TRUE(ko::MainQueue::runUntil([&] { return !seen.empty(); }, kEasyTaskTimeout));
    ko::GlobalExceptionHandler::sharedInstance()->setHandler(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"BlockOperationException/EasyTaskCompletionFailed"}));
    EXPECT_TRUE(waitForEasyTaskRelease(weak));
}

TEST(EasyAsyncTaskTest, TheBoundObjectIsReachableFromTheStepWithoutBeingKeptAlive) {
    EasyTaskTrace trace;
    auto owner = std::make_shared<int>(7);
    std::atomic<int> seen{0};
    auto task =
        EasyAsyncTask::asyncTaskWithBindObject(owner, [&seen](const std::shared_ptr<IExecutionControl>& c) {
            if (auto bound = std::static_pointer_cast<int>(c->bindObject())) seen = *bound;
            return nullptr;
        });
    trace.attach(task);
    task->execute();
    ASSERT_TRUE(trace.waitForFinish());
    EXPECT_EQ(seen.load(), 7);
    std::weak_ptr<int> weakOwner = owner;
    owner.reset();
    EXPECT_TRUE(weakOwner.expired());
}

}  // namespace
