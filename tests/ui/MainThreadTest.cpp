// The main-thread runner: posted work runs on the main thread when it is
// pumped, delayed work only once the manual clock has passed its delay.
#include "UI/ports/MainThread.h"
#include "UiTestKit.h"

#include <thread>

namespace {

using uitest::UiTest;
using namespace std::chrono_literals;

using MainThreadTest = UiTest;

TEST_F(MainThreadTest, WorkPostedFromAnotherThreadRunsOnTheMainThreadInOrder) {
    ko::MainThread runner(clock);
    std::vector<int> ran;
    bool onMain = true;
    std::thread([&] {
        EXPECT_FALSE(runner.isMain());
        for (int i = 0; i < 3; ++i)
            runner.invoke([&, i] {
                ran.push_back(i);
                onMain = onMain && ko::MainQueue::isMainThread();
            });
    }).join();
    EXPECT_TRUE(ran.empty());
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(onMain);
}

TEST_F(MainThreadTest, InvokeRunsAtOnceOnTheMainThreadButPostWaitsForTheQueue) {
    ko::MainThread runner(clock);
    ASSERT_TRUE(runner.isMain());
    int ran = 0;
    runner.invoke([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    runner.post([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    ASSERT_TRUE(pumpUntil([&] { return ran == 2; }));
}

TEST_F(MainThreadTest, DelayedWorkWaitsForTheInstalledClock) {
    // The default runner times delays with the installed ports' clock.
    int ran = 0;
    ko::mainThread().after(500ms, [&] { ++ran; });
    pump();
    EXPECT_EQ(ran, 0);
    clock->advance(499ms);
    pump();
    EXPECT_EQ(ran, 0);
    clock->advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return ran == 1; }));
}

}  // namespace
