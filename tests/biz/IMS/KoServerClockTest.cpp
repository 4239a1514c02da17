// The server-aligned clock: login time plus boot-relative elapsed time, made
// strictly increasing within a second, with both time sources held by the test.
#include "Biz/IMS/KoServerClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

struct KoServerClockTestSources {
    std::atomic<std::uint64_t> boot{5'000'000};
    std::atomic<std::uint64_t> wall{1'700'000'000'000};
    ko::KoServerClock::Sources sources() {
        return {[this] { return boot.load(); }, [this] { return wall.load(); }};
    }
};

TEST(KoServerClockTest, LoggedInStampIsServerTimePlusBootElapsed) {
    KoServerClockTestSources src;
    ko::KoServerClock clock(src.sources());
    clock.setServerTime(1'600'000'000);
    src.boot += 1234;
    EXPECT_EQ(clock.getTimestampMs(), 1'600'000'000'000u + 1234u);
    EXPECT_EQ(clock.getTimeCostSinceLogin(), 1234u);
    EXPECT_EQ(clock.getLoginTime(), 1'600'000'000u);
}

TEST(KoServerClockTest, CallsInOneMillisecondAreStrictlyIncreasing) {
    KoServerClockTestSources src;
    ko::KoServerClock clock(src.sources());
    clock.setServerTime(1'600'000'000);
    const auto t = clock.getTimestampMs();
    EXPECT_EQ(clock.getTimestampMs(), t + 1);
    EXPECT_EQ(clock.getTimestampMs(), t + 2);
}

TEST(KoServerClockTest, StepBackOfTwoSecondsIsTakenAsIs) {
    KoServerClockTestSources src;
    ko::KoServerClock clock(src.sources());
    clock.setServerTime(1'600'000'000);
    const auto t = clock.getTimestampMs();
    src.boot -= 2000;
    EXPECT_EQ(clock.getTimestampMs(), t - 2000);
    // Less than a second back is pushed above the last stamp instead.
    src.boot -= 500;
    EXPECT_EQ(clock.getTimestampMs(), t - 2000 + 1);
}

TEST(KoServerClockTest, AfterADropStampsContinueFromThePreviousLoginAndStayUnique) {
    KoServerClockTestSources src;
    ko::KoServerClock clock(src.sources());
    clock.setServerTime(1'600'000'000);
    src.boot += 10;
    clock.setServerTime(-1);
    EXPECT_EQ(clock.getLoginTime(), 0u);
    EXPECT_EQ(clock.getLastLoginTime(), 1'600'000'000u);
    const auto t = clock.getTimestampMs();
    EXPECT_EQ(t, 1'600'000'000'010u);
    // Two calls in one millisecond while offline still differ.
    EXPECT_EQ(clock.getTimestampMs(), t + 1);
}

TEST(KoServerClockTest, BeforeAnyLoginStampsFollowTheWallClock) {
    KoServerClockTestSources src;
    ko::KoServerClock clock(src.sources());
    EXPECT_EQ(clock.getTimestampMs(), 1'700'000'000'000u);
    src.wall = 1'700'000'000'500;
    EXPECT_EQ(clock.getTimestampMs(), 1'700'000'000'500u);
}

TEST(KoServerClockTest, MessageIdOfStampOneIs1048576) {
    KoServerClockTestSources src;
    src.wall = 1;
    ko::KoServerClock clock(src.sources());
    EXPECT_EQ(clock.generateSBaseMsgId(), 1048576u);
}

TEST(KoServerClockTest, ThousandsOfStampsInOneMillisecondStayUnique) {
    KoServerClockTestSources src;
    ko::KoServerClock clock(src.sources());
    clock.setServerTime(1'600'000'000);
    std::uint64_t last = clock.getTimestampMs();
    for (int i = 0; i < 3000; ++i) {
        const auto next = clock.getTimestampMs();
        ASSERT_EQ(next, last + 1) << i;
        last = next;
    }
}

TEST(KoServerClockTest, GetTimeIsTheStampAsADate) {
    KoServerClockTestSources src;
    ko::KoServerClock clock(src.sources());
    clock.setServerTime(1'600'000'000);
    const auto date = clock.getTime();
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(date.time_since_epoch()).count(),
              1'600'000'000'000);
}

TEST(KoServerClockTest, EightThreadsNeverGetTheSameId) {
    KoServerClockTestSources src;
    ko::KoServerClock clock(src.sources());
    clock.setServerTime(1'600'000'000);
    constexpr int kPerThread = 2000;
    std::vector<std::vector<std::uint64_t>> ids(8);
    std::vector<std::thread> threads;
    for (auto& out : ids)
        threads.emplace_back([&clock, &out] {
            for (int i = 0; i < kPerThread; ++i) out.push_back(clock.generateSBaseMsgId());
        });
    for (auto& thread : threads) thread.join();
    std::set<std::uint64_t> all;
    for (const auto& out : ids) all.insert(out.begin(), out.end());
    EXPECT_EQ(all.size(), 8u * kPerThread);
}

TEST(KoServerClockTest, SystemBootSourceMovesForward) {
    ko::KoServerClock clock;
    const auto a = clock.getClientAbsoluteTime();
    EXPECT_GT(a, 0u);
    EXPECT_GE(clock.getClientAbsoluteTime(), a);
}

}  // namespace
