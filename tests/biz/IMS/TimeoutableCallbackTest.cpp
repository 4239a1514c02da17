// A pending request's completion runs exactly once: with the answer, or with
// the time-out error on its queue after the injected clock passed the time-out.
#include "Biz/IMS/TimeoutableCallback.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/TimeoutableCallbackTable.h"
#include "platform/ManualClock.h"
#include "platform/OperationQueue.h"
#include "platform/SerialQueue.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

namespace {

using ko::TimeoutableCallback;

struct Completion {
    std::mutex lock;
    int runs = 0;
    std::shared_ptr<ko::KOIMSPacket> answer;
    ko::Error error;
    std::string queueLabel;
    kotest::CountDown done{1};

    ko::KOIMSPacketCallback block() {
        return [this](const std::shared_ptr<ko::KOIMSPacket>& packet, const ko::Error& e) {
            {
                std::lock_guard guard(lock);
                ++runs;
                answer = packet;
                error = e;
                queueLabel = ko::SerialQueue::currentLabel();
            }
            done.arrive();
        };
    }
};

class TimeoutableCallbackTest : public ::testing::Test {
protected:
    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<ko::OperationQueue> queue =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 8);
    std::shared_ptr<ko::TimeoutableCallbackTable> table = std::make_shared<ko::TimeoutableCallbackTable>();

    std::shared_ptr<TimeoutableCallback> pending(Completion& completion, std::int64_t seq,
                                                 std::uint64_t seconds = 10) {
        auto callback = TimeoutableCallback::create(completion.block(), clock);
        callback->setSeq(seq);
        callback->setSendingCache(table);
        callback->setCallbackQueue(queue);
        table->insert(seq, callback);
        callback->setTimeoutLength(seconds);
        callback->startTimeout();
        return callback;
    }
};

TEST_F(TimeoutableCallbackTest, AnAnswerCompletesOnceAndTheLaterTimerDoesNothing) {
    Completion completion;
    auto callback = pending(completion, 7);
    auto answer = std::make_shared<ko::KOIMSPacket>();
    table->take(7)->callback(answer);
    EXPECT_EQ(completion.runs, 1);
    EXPECT_EQ(completion.answer, answer);
    EXPECT_FALSE(completion.error);

    clock->advance(std::chrono::seconds(11));  // still alive: the timer finds it done
    queue->waitUntilAllOperationsAreFinished();
    callback->doTimeout();
    callback->callback(answer);
    EXPECT_EQ(completion.runs, 1);

    auto second = pending(completion, 8);
    table->take(8)->callback(answer);
    second.reset();  // released by its owner: the timer finds nothing
    clock->advance(std::chrono::seconds(11));
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(completion.runs, 2);
}

TEST_F(TimeoutableCallbackTest, NoAnswerTimesOutOnItsQueueWithTheSequenceAndLeavesTheTable) {
    kotest::LogCapture log;
    Completion completion;
    std::weak_ptr<TimeoutableCallback> weak = pending(completion, 41);  // only the table holds it
    clock->advance(std::chrono::seconds(9));
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(completion.runs, 0);
    EXPECT_EQ(table->count(), 1u);

    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(completion.done.waitFor());
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(completion.runs, 1);
    EXPECT_FALSE(completion.answer);
    EXPECT_EQ(completion.error.domain, "com.zanto");
    EXPECT_EQ(completion.error.code, -100);
    EXPECT_EQ(completion.error.userInfo.at("seq"), 41);
    EXPECT_EQ(completion.queueLabel, "KoCallBackDispatchQueue");
    EXPECT_EQ(table->count(), 0u);
    EXPECT_TRUE(weak.expired());
    bool warned = false;
    for (const auto& line : log.lines())
        warned |= line.level == 2 && line.message.find("Packet Timeout seq=41") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(TimeoutableCallbackTest, ATimeOutOfZeroFiresWithoutTheClockMoving) {
    Completion completion;
    pending(completion, 3, 0);
    ASSERT_TRUE(completion.done.waitFor());
    EXPECT_EQ(completion.error.code, -100);
    EXPECT_EQ(table->count(), 0u);
}

TEST_F(TimeoutableCallbackTest, WithoutAQueueTheTimeOutRunsOnTheDefaultQueue) {
    Completion completion;
    auto callback = TimeoutableCallback::create(completion.block(), clock);
    callback->setTimeoutLength(1);
    callback->startTimeout();
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(completion.done.waitFor());
    EXPECT_EQ(completion.queueLabel, "kDefaultDispatchQueue");
    EXPECT_EQ(completion.error.userInfo.at("seq"), 0);
}

TEST_F(TimeoutableCallbackTest, ATimeOutRemovesOnlyItsOwnEntry) {
    Completion first, second;
    auto old = pending(first, 5);
    table->insert(5, TimeoutableCallback::create(second.block(), clock));  // a newer request, same number
    old->doTimeout();
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(table->count(), 1u);
}

TEST_F(TimeoutableCallbackTest, AnswerAndTimeOutRacingRunTheCompletionExactlyOnce) {
    constexpr int kRounds = 10000;
    std::atomic<int> runs{0};
    std::shared_ptr<TimeoutableCallback> current;
    auto answer = std::make_shared<ko::KOIMSPacket>();
    std::barrier sync(2);
    std::thread answering([&] {
        for (int i = 0; i < kRounds; ++i) {
            sync.arrive_and_wait();
            if (auto entry = table->take(i)) entry->callback(answer);
            sync.arrive_and_wait();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        current = TimeoutableCallback::create([&runs](auto&, auto&) { runs.fetch_add(1); }, clock);
        current->setSeq(i);
        current->setSendingCache(table);
        table->insert(i, current);
        sync.arrive_and_wait();
        current->doTimeout();
        sync.arrive_and_wait();
        ASSERT_EQ(runs.load(), i + 1) << "round " << i;
    }
    answering.join();
    EXPECT_EQ(table->count(), 0u);
}

}  // namespace
