#include "platform/ThreadStack.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

// A thread parks here until released. External linkage and no inlining, so the
// frame carries this name in the dynamic symbol table.
struct ThreadStackTestPark {
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    std::atomic<std::int64_t> threadId{0};
};

__attribute__((noinline)) void threadStackTestParkedHere(ThreadStackTestPark& park) {
    std::unique_lock lock(park.lock);
    park.threadId = ko::ThreadStack::currentThreadId();
    park.changed.notify_all();
    park.changed.wait(lock, [&] { return park.release; });
    asm volatile("");  // keeps the call from becoming a tail call
}

namespace {

struct ThreadStackTestParkedThread {
    ThreadStackTestPark park;
    std::thread thread;
    explicit ThreadStackTestParkedThread(bool blockSignals = false) {
        thread = std::thread([this, blockSignals] {
            if (blockSignals) {
                sigset_t all;
                sigfillset(&all);
                pthread_sigmask(SIG_BLOCK, &all, nullptr);
            }
            threadStackTestParkedHere(park);
        });
        std::unique_lock lock(park.lock);
        park.changed.wait(lock, [&] { return park.threadId != 0; });
    }
    ~ThreadStackTestParkedThread() { stop(); }
    void stop() {
        {
            std::lock_guard lock(park.lock);
            park.release = true;
        }
        park.changed.notify_all();
        if (thread.joinable()) thread.join();
    }
};

TEST(ThreadStackTest, AnotherThreadsStackShowsWhereItIsParked) {
    ThreadStackTestParkedThread parked;
    const auto text = ko::ThreadStack::callStackOfThread(parked.park.threadId);
    EXPECT_NE(text.find("threadStackTestParkedHere"), std::string::npos) << text;
    // The thread goes on normally after the capture.
    parked.stop();
}

TEST(ThreadStackTest, SeveralCallersCaptureAtOnce) {
    ThreadStackTestParkedThread parked;
    std::vector<std::future<std::string>> captures;
    for (int i = 0; i < 6; ++i)
        captures.push_back(std::async(
            std::launch::async, [&] { return ko::ThreadStack::callStackOfThread(parked.park.threadId); }));
    for (auto& capture : captures)
        EXPECT_NE(capture.get().find("threadStackTestParkedHere"), std::string::npos);
}

TEST(ThreadStackTest, NoStackWhenTheThreadCannotAnswer) {
    std::int64_t goneId = 0;
    {
        ThreadStackTestParkedThread gone;
        goneId = gone.park.threadId;
    }
    EXPECT_EQ(ko::ThreadStack::callStackOfThread(goneId), "");
    EXPECT_EQ(ko::ThreadStack::callStackOfThread(0), "");

    ThreadStackTestParkedThread deaf(/*blockSignals=*/true);
    EXPECT_EQ(ko::ThreadStack::callStackOfThread(deaf.park.threadId, std::chrono::milliseconds(50)), "");
    deaf.stop();
    // A capture that timed out leaves the next one working.
    ThreadStackTestParkedThread parked;
    EXPECT_NE(ko::ThreadStack::callStackOfThread(parked.park.threadId).find("threadStackTestParkedHere"),
              std::string::npos);
}

TEST(ThreadStackTest, TheCallingThreadGetsItsOwnStack) {
    EXPECT_FALSE(ko::ThreadStack::callStackOfThread(ko::ThreadStack::currentThreadId()).empty());
    EXPECT_FALSE(ko::ThreadStack::currentCallStack().empty());
}

}  // namespace
