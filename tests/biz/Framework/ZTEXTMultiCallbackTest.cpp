#include "Biz/Framework/ZTEXTMultiCallback.h"

#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

using ko::ZTEXTMultiCallback;

TEST(ZTEXTMultiCallbackTest, StartsClean) {
    ZTEXTMultiCallback join;
    EXPECT_FALSE(join.ERR());
    EXPECT_EQ(join.totalCallbackNum(), 0);
    EXPECT_EQ(join.finishCallbackNum(), 0);
}

TEST(ZTEXTMultiCallbackTest, WhenEverySubCallSignalledBeforehandTheResultRunsInsideSetResultCallback) {
    ZTEXTMultiCallback join;
    std::vector<std::function<void()>> pending;
    for (int i = 0; i < 3; ++i) join.asyncFunction([&] { pending.push_back([&] { join.signal(); }); });
    ASSERT_EQ(pending.size(), 3u);
    EXPECT_EQ(join.totalCallbackNum(), 3);
    for (auto& complete : pending) complete();

    int calls = 0;
    join.setResultCallback([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    join.signal();  // a stray extra signal does not call it again
    EXPECT_EQ(calls, 1);
}

TEST(ZTEXTMultiCallbackTest, TheLastSignalAfterSetResultCallbackCallsTheResultOnce) {
    ZTEXTMultiCallback join;
    join.asyncFunction([] {});
    join.asyncFunction([] {});
    int calls = 0;
    join.setResultCallback([&] { ++calls; });
    EXPECT_EQ(calls, 0);
    join.signal();
    EXPECT_EQ(calls, 0);
    join.setERR(true);
    join.signal();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(join.ERR());
}

TEST(ZTEXTMultiCallbackTest, WithoutSubCallsTheResultRunsAtOnce) {
    ZTEXTMultiCallback join;
    int calls = 0;
    join.setResultCallback([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}

TEST(ZTEXTMultiCallbackTest, ASubCallStartedAfterSetResultCallbackIsNotRun) {
    ZTEXTMultiCallback join;
    join.asyncFunction([] {});
    int results = 0;
    join.setResultCallback([&] { ++results; });
    bool ran = false;
    join.asyncFunction([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(join.totalCallbackNum(), 1);
    join.signal();
    EXPECT_EQ(results, 1);
}

TEST(ZTEXTMultiCallbackTest, ASubCallThatCompletesSynchronouslyIsCounted) {
    ZTEXTMultiCallback join;
    join.asyncFunction([&] { join.signal(); });
    join.asyncFunction([] {});
    int results = 0;
    join.setResultCallback([&] { ++results; });
    EXPECT_EQ(results, 0);
    join.signal();
    EXPECT_EQ(results, 1);
}

// Sub-calls signalling together from many threads call the result exactly
// once, on whichever thread completed the count.
TEST(ZTEXTMultiCallbackTest, ConcurrentSignalsCallTheResultExactlyOnce) {
    for (int round = 0; round < 50; ++round) {
        ZTEXTMultiCallback join;
        constexpr int kSubCalls = 8;
        kotest::Gate go;
        std::vector<std::thread> threads;
        for (int i = 0; i < kSubCalls; ++i)
            join.asyncFunction([&] {
                threads.emplace_back([&] {
                    go.wait();
                    join.signal();
                });
            });
        std::atomic<int> results{0};
        std::atomic<bool> onSignallingThread{false};
        const auto mainThread = std::this_thread::get_id();
        join.setResultCallback([&] {
            ++results;
            onSignallingThread = std::this_thread::get_id() != mainThread;
        });
        go.open();
        for (auto& thread : threads) thread.join();
        ASSERT_EQ(results.load(), 1) << "round " << round;
        EXPECT_TRUE(onSignallingThread);
    }
}

}  // namespace
