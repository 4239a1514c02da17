#include "platform/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/SystemClock.h"
#include "support/Waiters.h"

namespace {

using namespace std::chrono_literals;

TEST(ManualClockTest, AdvanceFiresDueTimersInDeadlineThenSchedulingOrder) {
    ko::ManualClock clock;
    const auto start = clock.now();
    std::vector<std::string> fired;
    std::vector<ko::Clock::Duration> firedAt;
    auto record = [&](std::string name) {
        return [&, name] {
            fired.push_back(name);
            firedAt.push_back(clock.now() - start);
        };
    };
    clock.scheduleAfter(3s, record("c"));
    clock.scheduleAfter(1s, record("a1"));
    clock.scheduleAfter(1s, record("a2"));
    const auto cancelled = clock.scheduleAfter(2s, record("never"));
    clock.scheduleAfter(10s, record("late"));
    EXPECT_TRUE(clock.cancel(cancelled));
    EXPECT_FALSE(clock.cancel(cancelled));

    clock.advance(999ms);
    EXPECT_TRUE(fired.empty());
    clock.advance(5s);
    EXPECT_EQ(fired, (std::vector<std::string>{"a1", "a2", "c"}));
    EXPECT_EQ(firedAt, (std::vector<ko::Clock::Duration>{1s, 1s, 3s}));
    EXPECT_EQ(clock.now() - start, 5999ms);
    EXPECT_EQ(clock.pendingTimerCount(), 1u);
    EXPECT_EQ(clock.nextDeadline(), start + 10s);
}

TEST(ManualClockTest, TimerScheduledByACallbackFiresInTheSameAdvanceWhenDueInsideIt) {
    ko::ManualClock clock;
    const auto start = clock.now();
    std::vector<ko::Clock::Duration> firedAt;
    clock.scheduleAfter(1s, [&] {
        firedAt.push_back(clock.now() - start);
        clock.scheduleAfter(2s, [&] { firedAt.push_back(clock.now() - start); });
        clock.scheduleAfter(20s, [&] { firedAt.push_back(clock.now() - start); });
    });
    clock.advance(5s);
    EXPECT_EQ(firedAt, (std::vector<ko::Clock::Duration>{1s, 3s}));
    clock.advance(-3s);  // time never goes back
    EXPECT_EQ(clock.now() - start, 5s);
}

TEST(ManualClockTest, WallTimeMovesWithUptimeAndPastDeadlinesWaitForTheNextAdvance) {
    ko::ManualClock clock;
    const auto wall = clock.wallNow();
    int fired = 0;
    clock.schedule(clock.now() - 1s, [&] { ++fired; });
    EXPECT_EQ(fired, 0);
    clock.advance(90s);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(clock.wallNow() - wall, 90s);
}

TEST(ManualClockTest, CancellingReleasesTheCallbackAtOnce) {
    ko::ManualClock clock;
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> weak = token;
    const auto id = clock.scheduleAfter(1s, [token] {});
    token.reset();
    EXPECT_FALSE(weak.expired());
    clock.cancel(id);
    EXPECT_TRUE(weak.expired());
}

TEST(SystemClockTest, TimersFireOnTheTimerThreadUnlessCancelled) {
    auto clock = ko::Clock::system();
    auto fired = std::make_shared<kotest::CountDown>(2);
    auto cancelledRuns = std::make_shared<std::atomic<int>>(0);
    const auto id = clock->scheduleAfter(1h, [cancelledRuns] { ++*cancelledRuns; });
    clock->scheduleAfter(2ms, [fired] { fired->arrive(); });
    clock->schedule(clock->now() - 1s, [fired] { fired->arrive(); });  // already due
    EXPECT_TRUE(fired->waitFor());
    EXPECT_TRUE(clock->cancel(id));
    EXPECT_FALSE(clock->cancel(id));
    EXPECT_EQ(cancelledRuns->load(), 0);
}

TEST(ClockTest, DefaultClockIsReplaceableAndRestorable) {
    EXPECT_EQ(ko::Clock::defaultClock(), ko::Clock::system());
    auto manual = std::make_shared<ko::ManualClock>();
    ko::Clock::setDefaultClock(manual);
    EXPECT_EQ(ko::Clock::defaultClock(), manual);
    ko::Clock::setDefaultClock(nullptr);
    EXPECT_EQ(ko::Clock::defaultClock(), ko::Clock::system());
}

}  // namespace
