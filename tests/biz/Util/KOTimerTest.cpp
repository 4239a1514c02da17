#include "Biz/Util/KOTimer.h"

#include "platform/ManualClock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace std::chrono_literals;
using ko::KOTimer;

class KOTimerTest : public ::testing::Test {
protected:
    std::shared_ptr<ko::ManualClock> m_clock = std::make_shared<ko::ManualClock>();
    KOTimer m_timer{m_clock};
};

TEST_F(KOTimerTest, ATimerNeverStartedIsNeverPast) {
    EXPECT_EQ(m_timer.recordedTime(), 0.0);
    m_clock->advance(100s);
    EXPECT_FALSE(m_timer.timeIsPassingBigThenSecond(0));
}

TEST_F(KOTimerTest, FiveAndAHalfSecondsAfterTheStartItIsPastFiveButNotSix) {
    m_timer.startTiming();
    m_clock->advance(5500ms);
    EXPECT_DOUBLE_EQ(m_timer.timePassing(), 5.5);
    EXPECT_TRUE(m_timer.timeIsPassingBigThenSecond(5));
    EXPECT_FALSE(m_timer.timeIsPassingBigThenSecond(6));
}

TEST_F(KOTimerTest, ExactlyTheSecondsIsNotYetPast) {
    m_timer.startTiming();
    m_clock->advance(5s);
    EXPECT_FALSE(m_timer.timeIsPassingBigThenSecond(5));
}

TEST_F(KOTimerTest, RestartingMovesTheStart) {
    m_timer.startTiming();
    const double first = m_timer.recordedTime();
    m_clock->advance(10s);
    m_timer.resetTiming();
    EXPECT_DOUBLE_EQ(m_timer.recordedTime(), first + 10);
    m_clock->advance(2s);
    EXPECT_DOUBLE_EQ(m_timer.timePassing(), 2.0);
    EXPECT_FALSE(m_timer.timeIsPassingBigThenSecond(3));
}

TEST_F(KOTimerTest, TheWallClockDoesNotMoveIt) {
    // Up-time is what counts: the timer reads the clock's monotonic time only.
    m_timer.startTiming();
    EXPECT_DOUBLE_EQ(m_timer.recordedTime(),
                     std::chrono::duration<double>(m_clock->now().time_since_epoch()).count());
}

TEST_F(KOTimerTest, ReadingsAreLoggedAtInfo) {
    kotest::LogCapture log;
    m_timer.startTiming();
    m_clock->advance(1500ms);
    m_timer.timeIsPassingBigThenSecond(1);
    const auto lines = log.lines();
    const auto find = [&](const std::string& prefix) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const auto& l) { return l.message.rfind(prefix, 0) == 0; });
    };
    ASSERT_NE(find("startTiming recorded time : 3600.000000"), lines.end());
    EXPECT_EQ(find("startTiming recorded time")->level, ko::PlatformLog::kInfo);
    EXPECT_NE(
        find("time passing : currentSystemUptime: 3601.500000, recorded time: 3600.000000, reduce :1.500000"),
        lines.end());
    EXPECT_NE(find("time is passing big then , passing : 1.500000, second: 1, result: 1"), lines.end());
}

}  // namespace
