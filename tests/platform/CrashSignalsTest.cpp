// The in-process half of crash capture: alternate stacks per thread. The
// handler itself is exercised in crashing child processes (the business
// layer's MackoExceptionHandlerE2E tests).
#include "platform/CrashSignals.h"

#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <future>
#include <thread>

namespace {

struct CrashAltStackState {
    bool enabled = false;
    void* base = nullptr;
};

CrashAltStackState currentCrashAltStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0) return {};
    return {!(current.ss_flags & SS_DISABLE), current.ss_sp};
}

TEST(CrashSignalsTest, AThreadGetsOneAlternateStackAndKeepsIt) {
    std::thread([] {
        const CrashAltStackState before = currentCrashAltStack();
        if (before.enabled) return;  // a sanitizer gave it one already; nothing to observe
        ko::CrashSignals::installAltStackForThisThread();
        const CrashAltStackState first = currentCrashAltStack();
        EXPECT_TRUE(first.enabled);
        EXPECT_NE(first.base, nullptr);
        ko::CrashSignals::installAltStackForThisThread();
        EXPECT_EQ(currentCrashAltStack().base, first.base);
    }).join();
}

TEST(CrashSignalsTest, WorkerPoolThreadsRunWithAnAlternateStack) {
    std::promise<bool> seen;
    ko::WorkerPool::shared().post([&seen] { seen.set_value(currentCrashAltStack().enabled); });
    auto answer = seen.get_future();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(answer.get());
}

TEST(CrashSignalsTest, NothingIsWrittenBeforeInstall) {
    EXPECT_FALSE(ko::CrashSignals::isInstalled());
    EXPECT_FALSE(ko::CrashSignals::writeExceptionReport("Never", "not installed", {}));
}

}  // namespace
