// The stop-callback guard on a manual clock: a missing end report is made up
// for once at duration + 0.1 s, a reported end is final, and a guard without
// a callback stays silent.
#include "UI/logic/list/KoAnimationStopGuard.h"

#include "UI/ports/MainThread.h"
#include "UI/ports/UiPorts.h"
#include "platform/MainQueue.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "ui/ManualClockUiTest.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

class KoAnimationStopGuardTest : public kotest::ManualClockUiTest {
protected:
    int timeoutLines() const { return logLines("动画执行超时回调--->", 1); }
};

TEST_F(KoAnimationStopGuardTest, AnEndNeverReportedCallsBackOnceAtTheDeadlineWithFinished) {
    auto guard = std::make_shared<ko::KoAnimationStopGuard>();
    std::vector<bool> calls;
    guard->setOnAnimationStop([&](bool finished) { calls.push_back(finished); });
    guard->setDuration(250ms);
    advance(349ms);
    EXPECT_TRUE(calls.empty());
    advance(1ms);
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_EQ(timeoutLines(), 1);
    guard->animationDidStop(false);  // a late report finds no callback
    advance(1s);
    EXPECT_EQ(calls, std::vector<bool>{true});
}

TEST_F(KoAnimationStopGuardTest, AReportedEndCallsOnceWithTheReportedFlag) {
    auto guard = std::make_shared<ko::KoAnimationStopGuard>();
    std::vector<bool> calls;
    guard->setOnAnimationStop([&](bool finished) { calls.push_back(finished); });
    guard->setDuration(250ms);
    advance(100ms);
    guard->animationDidStop(false);
    advance(1s);
    EXPECT_EQ(calls, std::vector<bool>{false});
    EXPECT_EQ(timeoutLines(), 0);
}

TEST_F(KoAnimationStopGuardTest, WithoutACallbackTheDeadlineLogsNothing) {
    auto guard = std::make_shared<ko::KoAnimationStopGuard>();
    guard->setDuration(250ms);
    advance(1s);
    EXPECT_EQ(timeoutLines(), 0);
    EXPECT_FALSE(guard->isObserving());
}

TEST_F(KoAnimationStopGuardTest, AGuardGoneBeforeItsDeadlineDoesNothing) {
    int calls = 0;
    {
        auto guard = std::make_shared<ko::KoAnimationStopGuard>();
        guard->setOnAnimationStop([&](bool) { ++calls; });
        guard->setDuration(250ms);
    }
    advance(1s);
    EXPECT_EQ(calls, 0);
}

}  // namespace
