#include "Biz/Framework/RunnableTask.h"

#include "platform/ManualClock.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using ko::RunnableTask;

TEST(RunnableTaskTest, ANewJobWaitsWithEmptyInfo) {
    auto clock = std::make_shared<ko::ManualClock>();
    RunnableTask task({}, clock);
    EXPECT_FALSE(task.isRunning());
    EXPECT_EQ(task.info(), "");
    EXPECT_EQ(task.timeout(), 30s);
    EXPECT_EQ(task.createdTime(), clock->now());
    EXPECT_FALSE(task.startedTime());
}

TEST(RunnableTaskTest, RunMarksItRunningAndCallsTheBlockOnTheCallingThread) {
    auto clock = std::make_shared<ko::ManualClock>();
    int calls = 0;
    RunnableTask task([&] { ++calls; }, clock);
    clock->advance(3s);
    task.run();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(task.isRunning());
    EXPECT_EQ(task.startedTime(), clock->now());
}

TEST(RunnableTaskTest, TheTimeOutCountsFromTheRunAndOnlyWhileRunning) {
    auto clock = std::make_shared<ko::ManualClock>();
    RunnableTask task({}, clock);
    clock->advance(100s);
    EXPECT_FALSE(task.isTimeout()) << "a waiting job never times out";
    task.run();  // no block: runs nothing, still counts as started
    clock->advance(30s);
    EXPECT_FALSE(task.isTimeout());
    clock->advance(1ns);
    EXPECT_TRUE(task.isTimeout());
}

}  // namespace
