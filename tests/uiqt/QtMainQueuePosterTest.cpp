// The main queue over the Qt loop and the GUI thread's clock: jobs and timers
// from any thread run on the GUI thread, in order, and cancelled timers never.
#include "UI/qt/QtMainQueuePoster.h"
#include "UI/qt/QtUiClock.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Runs the Qt loop until `done` holds; false when it did not within a generous
// bound (a hang, not a timing measure).
bool spinQtUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

}  // namespace

class QtMainQueuePosterTest : public ::testing::Test {
protected:
    void SetUp() override { ko::QtMainQueuePoster::install(); }
    void TearDown() override { ko::QtMainQueuePoster::uninstall(); }
};

TEST_F(QtMainQueuePosterTest, JobsFromManyThreadsRunOnTheGuiThreadInEachThreadsOrder) {
    constexpr int kThreads = 4, kJobs = 250;
    QThread* gui = QCoreApplication::instance()->thread();
    std::vector<std::pair<int, int>> ran;  // touched on the GUI thread only
    bool allOnGui = true;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int j = 0; j < kJobs; ++j)
                ko::MainQueue::async([&, t, j] {
                    allOnGui = allOnGui && QThread::currentThread() == gui && ko::MainQueue::isMainThread();
                    ran.emplace_back(t, j);
                });
        });
    }
    for (auto& thread : posters) thread.join();
    ASSERT_TRUE(spinQtUntil([&] { return ran.size() == std::size_t(kThreads * kJobs); }));
    EXPECT_TRUE(allOnGui);
    std::vector<int> next(kThreads, 0);
    for (const auto& [t, j] : ran) {
        ASSERT_EQ(j, next[t]) << "thread " << t;
        ++next[t];
    }
}

TEST_F(QtMainQueuePosterTest, OneThreadsJobsKeepTheirOrderAcrossTheGuiThreadsOwn) {
    std::vector<int> ran;
    std::thread other([&] {
        for (int i = 0; i < 3; ++i) ko::MainQueue::post([&ran, i] { ran.push_back(i); });
    });
    other.join();
    ko::MainQueue::post([&ran] { ran.push_back(3); });  // from the GUI thread: still after them
    ASSERT_TRUE(spinQtUntil([&] { return ran.size() == 4; }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

TEST(QtUiClockTest, TimersFireOnTheGuiThreadInDeadlineOrderAndCancelledOnesNever) {
    ko::QtUiClock clock;
    QThread* gui = QCoreApplication::instance()->thread();
    std::mutex lock;
    std::vector<int> fired;
    bool allOnGui = true;
    auto record = [&](int n) {
        return [&, n] {
            std::lock_guard guard(lock);
            allOnGui = allOnGui && QThread::currentThread() == gui;
            fired.push_back(n);
        };
    };
    const auto base = clock.now();
    using std::chrono::milliseconds;
    clock.schedule(base + milliseconds(30), record(3));
    clock.schedule(base + milliseconds(10), record(1));
    const auto cancelled = clock.schedule(base + milliseconds(5), record(-1));
    std::thread other([&] { clock.schedule(base + milliseconds(20), record(2)); });
    other.join();
    // Past deadlines fire too, but never inside schedule().
    clock.schedule(base - milliseconds(5), record(0));
    {
        std::lock_guard guard(lock);
        EXPECT_TRUE(fired.empty());
    }
    EXPECT_TRUE(clock.cancel(cancelled));
    EXPECT_FALSE(clock.cancel(cancelled));
    ASSERT_TRUE(spinQtUntil([&] {
        std::lock_guard guard(lock);
        return fired.size() == 4;
    }));
    EXPECT_EQ(fired, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(allOnGui);
    EXPECT_GE(clock.now() - base, milliseconds(30));  // none fired early
}

// Timers the loop reaches late (here: already due when scheduled, the later
// deadline first) still fire in deadline order, not in the order scheduled.
TEST(QtUiClockTest, TimersTheLoopReachesLateFireInDeadlineOrder) {
    ko::QtUiClock clock;
    std::vector<int> fired;
    const auto base = clock.now();
    using std::chrono::milliseconds;
    clock.schedule(base - milliseconds(1), [&fired] { fired.push_back(3); });
    clock.schedule(base - milliseconds(3), [&fired] { fired.push_back(1); });
    clock.schedule(base - milliseconds(2), [&fired] { fired.push_back(2); });
    ASSERT_TRUE(spinQtUntil([&] { return fired.size() == 3; }));
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 3}));
}

TEST(QtUiClockTest, TimersOfADestroyedClockNeverFire) {
    bool fired = false;
    {
        ko::QtUiClock clock;
        clock.scheduleAfter(std::chrono::milliseconds(1), [&fired] { fired = true; });
    }
    QTimer marker;
    bool done = false;
    QObject::connect(&marker, &QTimer::timeout, [&done] { done = true; });
    marker.start(20);
    ASSERT_TRUE(spinQtUntil([&] { return done; }));
    EXPECT_FALSE(fired);
}
