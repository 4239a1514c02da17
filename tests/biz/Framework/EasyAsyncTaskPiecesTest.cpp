// The small pieces around the easy asynchronous task: the selector adapters,
// the life-cycle extender and the run-once gate.
#include "Biz/Framework/KoBMBlockWait.h"
#include "Biz/Framework/LifeCycleExtender.h"
#include "Biz/Framework/Selector_IBackgroundRunnable.h"
#include "Biz/Framework/Selector_ICallbackRunnable.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct EasyPiecesTarget {
    int backgroundCalls = 0;
    int mainCalls = 0;
    std::shared_ptr<ko::ICallbackRunnable> answer;

    std::shared_ptr<ko::ICallbackRunnable> work(const std::shared_ptr<ko::IExecutionControl>&) {
        ++backgroundCalls;
        return answer;
    }
    void done() { ++mainCalls; }
};

TEST(EasyAsyncTaskPiecesTest, SelectorAdaptersCallTheTargetWhileItExistsAndNothingAfter) {
    auto target = std::make_shared<EasyPiecesTarget>();
    auto completion = ko::Selector_ICallbackRunnable::create(&EasyPiecesTarget::done, target);
    target->answer = completion;
    auto step = ko::Selector_IBackgroundRunnable::create(&EasyPiecesTarget::work, target);

    EXPECT_EQ(step->runOnBackgroundThread(nullptr), completion);
    completion->runOnMainThread();
    EXPECT_EQ(target->backgroundCalls, 1);
    EXPECT_EQ(target->mainCalls, 1);

    target->answer = nullptr;  // breaks the target -> completion -> target loop
    target.reset();
    EXPECT_EQ(step->runOnBackgroundThread(nullptr), nullptr);
    completion->runOnMainThread();  // nothing to call; must not crash
    EXPECT_EQ(step->target(), nullptr);

    auto none = std::make_shared<EasyPiecesTarget>();
    ko::Selector_IBackgroundRunnable noSelector(
        static_cast<ko::Selector_IBackgroundRunnable::Selector<EasyPiecesTarget>>(nullptr), none);
    EXPECT_EQ(noSelector.runOnBackgroundThread(nullptr), nullptr);
}

TEST(EasyAsyncTaskPiecesTest, TheExtenderKeepsItsObjectUntilTerminated) {
    auto object = std::make_shared<int>(1);
    std::weak_ptr<int> weak = object;
    auto extender = ko::LifeCycleExtender::lifeCycleExtenderWithObject(object);
    object.reset();
    EXPECT_FALSE(weak.expired());
    extender->terminate();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(extender->object(), nullptr);
}

TEST(EasyAsyncTaskPiecesTest, BlockWaitRunsOnceUnlessAskedToRunAnyway) {
    ko::KoBMBlockWait wait;
    int runs = 0;
    wait.doBlock([&] { ++runs; });
    wait.doBlock([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(wait.done());
    wait.doBlockAnyway([&] { ++runs; });
    EXPECT_EQ(runs, 2);
    wait.doBlockAnyway(nullptr);  // allowed

    ko::KoBMBlockWait anywayFirst;
    anywayFirst.doBlockAnyway([&] { ++runs; });
    anywayFirst.doBlock([&] { ++runs; });
    EXPECT_EQ(runs, 3);

    ko::KoBMBlockWait reentrant;  // a block that asks again does not run twice
    reentrant.doBlock([&] { reentrant.doBlock([&] { ++runs; }); });
    EXPECT_EQ(runs, 3);
}

}  // namespace
