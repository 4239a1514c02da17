#include "Biz/Framework/ExecutionHelper.h"

#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/Block_IExceptionHandler.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/ExceptionHelper.h"
#include "Biz/Framework/ExecutionControl.h"
#include "Biz/Framework/GlobalExceptionHandler.h"
#include "platform/MainQueue.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ko::Exception;
using ko::ExecutionHelper;
using ko::SerialQueue;

using kotest::CountDown;
using kotest::Gate;
using kotest::kGenerousTimeout;

int countLines(const kotest::LogCapture& capture, int level, const std::string& text) {
    int n = 0;
    for (const auto& line : capture.lines())
        if (line.level == level && line.message.find(text) != std::string::npos) ++n;
    return n;
}

// Installs a recording handler on the global exception handler for the test's lifetime.
class ExecutionHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        ko::GlobalExceptionHandler::sharedInstance()->setHandler(
            ko::Block_IExceptionHandler::exceptionHandlerWithBlock([this](const Exception* e) {
                {
                    std::lock_guard guard(m_lock);
                    m_handled.push_back(*e);
                }
                m_handledCount->arrive();
            }));
    }
    void TearDown() override {
        // Operations still finishing may touch this fixture.
        ExecutionHelper::defaultQueue().waitUntilAllOperationsAreFinished();
        ko::GlobalExceptionHandler::sharedInstance()->setHandler(nullptr);
        ko::Clock::setDefaultClock(nullptr);
    }

    std::vector<Exception> handled() {
        EXPECT_TRUE(m_handledCount->waitFor());
        std::lock_guard guard(m_lock);
        return m_handled;
    }

    std::mutex m_lock;
    std::vector<Exception> m_handled;
    std::unique_ptr<CountDown> m_handledCount = std::make_unique<CountDown>(1);
};

// ---- main thread ----

TEST_F(ExecutionHelperTest, OnTheMainThreadTheBlockRunsAtOnce) {
    ASSERT_TRUE(ko::MainQueue::isMainThread());
    bool ran = false;
    ExecutionHelper::invokeOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
    ran = false;
    ExecutionHelper::invokeOnMainThread([&] { ran = true; }, "Main.cpp", 3);
    EXPECT_TRUE(ran);
}

TEST_F(ExecutionHelperTest, FromAnotherThreadTheBlockIsPostedToTheMainThread) {
    std::atomic<int> ranOnMain{0};
    std::thread([&] {
        ExecutionHelper::invokeOnMainThread([&] { ranOnMain += ko::MainQueue::isMainThread() ? 1 : 100; });
        ExecutionHelper::invokeOnMainThread([&] { ranOnMain += ko::MainQueue::isMainThread() ? 1 : 100; },
                                            "Worker.cpp", 10);
    }).join();
    EXPECT_EQ(ranOnMain.load(), 0);  // nothing runs before the main thread gets to it
    EXPECT_TRUE(ko::MainQueue::runUntil([&] { return ranOnMain.load() == 2; }, kGenerousTimeout));
}

TEST_F(ExecutionHelperTest, ThePlainMainThreadFormHandsTheExceptionOverUnchanged) {
    ExecutionHelper::invokeOnMainThread([] { throw Exception("PlainException", "as thrown"); });
    const auto seen = handled();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name(), "PlainException");
    EXPECT_EQ(seen[0].innerException(), nullptr);
}

TEST_F(ExecutionHelperTest, TheHandlerFormCatchesNothingOnTheMainThreadAndWrapsFromElsewhere) {
    auto handler = ko::Block_IExceptionHandler::exceptionHandlerWithBlock(
        [](const Exception*) { ADD_FAILURE() << "the global handler was not asked for"; });
    std::vector<std::string> seen;
    auto own = ko::Block_IExceptionHandler::exceptionHandlerWithBlock(
        [&](const Exception* e) { seen.push_back(e->reason()); });
    EXPECT_THROW(ExecutionHelper::invokeOnMainThreadWithExceptionHandler(
                     own, [] { throw std::runtime_error("reaches the caller"); }, "Ui.cpp", 8),
                 std::runtime_error);
    EXPECT_TRUE(seen.empty());

    std::thread([&] {
        ExecutionHelper::invokeOnMainThreadWithExceptionHandler(
            own, [] { throw std::runtime_error("wrapped"); }, "Ui.cpp", 9);
    }).join();
    EXPECT_TRUE(ko::MainQueue::runUntil([&] { return !seen.empty(); }, kGenerousTimeout));
    EXPECT_EQ(seen, std::vector<std::string>{"Exception caught in block. File name: Ui.cpp, near line: 9"});
}

// ---- operation queues ----

TEST_F(ExecutionHelperTest, TheDefaultQueueIsTheSharedNamedQueueOfTwentyOperations) {
    EXPECT_EQ(&ExecutionHelper::defaultQueue(), &ExecutionHelper::defaultQueue());
    EXPECT_EQ(ExecutionHelper::defaultQueue().name(), "defaultExecutionHelperQueue");
    EXPECT_EQ(ExecutionHelper::defaultQueue().maxConcurrent(), 20);

    CountDown ran(2);
    std::mutex lock;
    std::vector<std::string> labels;
    auto record = [&] {
        {
            std::lock_guard guard(lock);
            labels.push_back(SerialQueue::currentLabel());
        }
        ran.arrive();
    };
    ExecutionHelper::invoke(record, nullptr);
    ko::OperationQueue own("ownQueue", 1);
    ExecutionHelper::invoke(record, &own, "Own.cpp", 1);
    ASSERT_TRUE(ran.waitFor());
    own.waitUntilAllOperationsAreFinished();
    ExecutionHelper::defaultQueue().waitUntilAllOperationsAreFinished();
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<std::string>{"defaultExecutionHelperQueue", "ownQueue"}));
}

TEST_F(ExecutionHelperTest, InvokeHandsTheExceptionOverUnchangedOrWrappedWithFileAndLine) {
    m_handledCount = std::make_unique<CountDown>(2);
    const ko::Error error("Disk", 5, "io");
    ExecutionHelper::invoke([] { throw Exception("Unchanged", "plain form"); }, nullptr);
    ExecutionHelper::invoke([&] { ko::ExceptionHelper::exceptionWithError(error, "Wrapped").raise(); },
                            nullptr, "Writer.cpp", 77);
    auto seen = handled();
    ASSERT_EQ(seen.size(), 2u);
    if (seen[0].name() != "Unchanged") std::swap(seen[0], seen[1]);
    EXPECT_EQ(seen[0].name(), "Unchanged");
    EXPECT_EQ(seen[0].innerException(), nullptr);

    const Exception& wrapped = seen[1];
    EXPECT_EQ(wrapped.name(), "BlockOperationException");
    EXPECT_EQ(wrapped.reason(), "Exception caught in block. File name: Writer.cpp, near line: 77");
    EXPECT_TRUE(wrapped.userInfo().contains("additionalDetail"));
    ASSERT_NE(wrapped.innerException(), nullptr);
    EXPECT_EQ(wrapped.innerException()->name(), "Wrapped");
    EXPECT_EQ(wrapped.rawError(), error);
}

// ---- serial queues ----

TEST_F(ExecutionHelperTest, InvokeQueueRunsInlineOnItsQueueAndQueuesFromElsewhere) {
    auto queue = SerialQueue::create("target");
    auto other = SerialQueue::create("target");  // same label, another queue
    std::vector<std::string> order;              // touched only on `queue`, or after it is drained
    queue->sync([&] {
        ExecutionHelper::invokeQueue(queue, [&] { order.push_back("inline"); });
        order.push_back("returned");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"inline", "returned"}));

    order.clear();
    Gate gate;
    queue->post([&] { gate.wait(); });
    std::atomic<bool> returned{false};
    other->sync([&] {
        ExecutionHelper::invokeQueue(queue, [&] {
            EXPECT_TRUE(queue->isCurrent());
            order.push_back(returned ? "queued" : "too early");
        });
        returned = true;
    });
    gate.open();
    queue->sync([] {});
    EXPECT_EQ(order, std::vector<std::string>{"queued"});
}

TEST_F(ExecutionHelperTest, InvokeQueueWithoutAQueueLogsAndRunsInline) {
    kotest::LogCapture capture;
    bool ran = false;
    ExecutionHelper::invokeQueue(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(countLines(capture, 3, "invokeQueue nil"), 1);
}

TEST_F(ExecutionHelperTest, SerialQueueFormsLogTheExceptionAndReturn) {
    auto queue = SerialQueue::create("failing");
    kotest::LogCapture capture;
    ExecutionHelper::invokeSynQueue(queue, [] { throw Exception("SynFailure", "in sync"); });
    queue->sync(
        [&] { ExecutionHelper::invokeQueue(queue, [] { throw Exception("AsyncFailure", "inline"); }); });
    EXPECT_EQ(countLines(capture, 3, "SynFailure"), 1);
    EXPECT_EQ(countLines(capture, 3, "AsyncFailure"), 1);
}

TEST_F(ExecutionHelperTest, InvokeSynQueueWaitsAndOnItsOwnQueueRunsInPlaceInsteadOfHanging) {
    auto queue = SerialQueue::create("syn");
    bool onQueue = false;
    ExecutionHelper::invokeSynQueue(queue, [&] { onQueue = queue->isCurrent(); });
    EXPECT_TRUE(onQueue);

    kotest::LogCapture capture;
    std::vector<std::string> order;
    queue->sync([&] {
        ExecutionHelper::invokeSynQueue(queue, [&] { order.push_back("nested"); });
        order.push_back("after");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"nested", "after"}));
    EXPECT_EQ(countLines(capture, 3, "syn"), 1);
}

TEST_F(ExecutionHelperTest, InvokeWithExceptionCatchLogsFileAndLineAndSwallows) {
    kotest::LogCapture capture;
    EXPECT_NO_THROW(ExecutionHelper::invokeWithExceptionCatch([] { throw std::logic_error("bad state"); },
                                                              "Store.cpp", 314));
    EXPECT_EQ(countLines(capture, 3, "invokeWithExceptionCatch filename:Store.cpp line:314"), 1);
    EXPECT_EQ(countLines(capture, 3, "bad state"), 1);
}

// ---- class lookup ----

struct IRenderer {
    virtual ~IRenderer() = default;
    virtual std::string kind() const = 0;
};
struct TextRenderer : IRenderer {
    std::string kind() const override { return "text"; }
};

TEST_F(ExecutionHelperTest, GetClassByNameFindsRegisteredClassesAndDoesNotCacheMisses) {
    EXPECT_EQ(ExecutionHelper::getClassByName(""), nullptr);
    EXPECT_EQ(ExecutionHelper::getClassByName("LateRenderer"), nullptr);

    ASSERT_TRUE(ko::RegisteredClass::registerClass<IRenderer>(
        "TextRenderer", [] { return std::make_shared<TextRenderer>(); }));
    ASSERT_TRUE(ko::RegisteredClass::registerClass<IRenderer>(
        "LateRenderer", [] { return std::make_shared<TextRenderer>(); }));

    const auto text = ExecutionHelper::getClassByName("TextRenderer");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text, ExecutionHelper::getClassByName("TextRenderer"));
    EXPECT_EQ(text->name(), "TextRenderer");
    ASSERT_NE(text->newInstance<IRenderer>(), nullptr);
    EXPECT_EQ(text->newInstance<IRenderer>()->kind(), "text");
    EXPECT_EQ(text->newInstance<std::string>(), nullptr);  // made as another type: does not conform

    // The earlier miss was not cached.
    EXPECT_NE(ExecutionHelper::getClassByName("LateRenderer"), nullptr);
}

TEST_F(ExecutionHelperTest, AClassNameIsRegisteredOnce) {
    kotest::LogCapture capture;
    EXPECT_TRUE(ko::RegisteredClass::registerClass<IRenderer>(
        "OnceRenderer", [] { return std::make_shared<TextRenderer>(); }));
    EXPECT_FALSE(ko::RegisteredClass::registerClass<std::string>(
        "OnceRenderer", [] { return std::make_shared<std::string>("x"); }));
    EXPECT_FALSE(
        ko::RegisteredClass::registerClass<IRenderer>("", [] { return std::make_shared<TextRenderer>(); }));
    EXPECT_FALSE(ko::RegisteredClass::registerClass<IRenderer>("NoFactory", {}));
    EXPECT_TRUE(ExecutionHelper::getClassByName("OnceRenderer")->makes<IRenderer>());
    EXPECT_EQ(ExecutionHelper::getClassByName("NoFactory"), nullptr);
    EXPECT_EQ(countLines(capture, 2, "refused"), 3);
}

// ---- paced chain ----

// What each step of a chain saw: which block, when (seconds after the start) and whether on the queue.
struct Step {
    std::string what;
    double atSeconds;
    bool onQueue;
    bool operator==(const Step&) const = default;
    friend void PrintTo(const Step& step, std::ostream* out) {
        *out << step.what << "@" << step.atSeconds << (step.onQueue ? " on the queue" : " on the caller");
    }
};

class PacedChainTest : public ExecutionHelperTest {
protected:
    std::shared_ptr<ko::ManualClock> m_clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<SerialQueue> m_queue = SerialQueue::create("chain", m_clock);
    const ko::Clock::TimePoint m_start = m_clock->now();
    std::mutex m_stepsLock;
    std::vector<Step> m_steps;

    std::function<void()> recorder(std::string what) {
        return [this, what] {
            const double at = std::chrono::duration<double>(m_clock->now() - m_start).count();
            std::lock_guard guard(m_stepsLock);
            m_steps.push_back({what, at, m_queue->isCurrent()});
        };
    }
    // Moves the clock on and waits until the queue has run what came due.
    void advance(ko::Clock::Duration by) {
        m_clock->advance(by);
        m_queue->sync([] {});
    }
    std::vector<Step> steps() {
        std::lock_guard guard(m_stepsLock);
        return m_steps;
    }
};

TEST_F(PacedChainTest, BlocksRunOneIntervalApartOnTheQueueThenTheCompletion) {
    ExecutionHelper::executeMultiBlocks({recorder("1"), recorder("2"), recorder("3")}, m_queue, 2, nullptr,
                                        recorder("done"));
    EXPECT_EQ(steps(), (std::vector<Step>{{"1", 0, false}}));  // at once, on the caller's thread

    advance(2s - 1ns);
    EXPECT_EQ(steps().size(), 1u);
    advance(1ns);
    advance(2s - 1ns);
    EXPECT_EQ(steps().size(), 2u);
    advance(1ns);
    EXPECT_EQ(steps(),
              (std::vector<Step>{{"1", 0, false}, {"2", 2, true}, {"3", 4, true}, {"done", 4, true}}));
    EXPECT_EQ(m_clock->pendingTimerCount(), 0u);
}

TEST_F(PacedChainTest, AControlAnsweringNoStopsTheChainAndCompletesOnce) {
    int asked = 0;
    ExecutionHelper::executeMultiBlocks(
        {recorder("1"), recorder("2"), recorder("3")}, m_queue, 2, [&] { return ++asked == 1; },
        recorder("done"));
    advance(2s);
    advance(18s);
    EXPECT_EQ(steps(), (std::vector<Step>{{"1", 0, false}, {"done", 2, true}}));
    EXPECT_EQ(asked, 2);

    {
        std::lock_guard guard(m_stepsLock);
        m_steps.clear();
    }
    ExecutionHelper::executeMultiBlocks(
        {recorder("never")}, m_queue, 2, [] { return false; }, recorder("done"));
    EXPECT_EQ(steps(), (std::vector<Step>{{"done", 20, false}}));
}

TEST_F(PacedChainTest, AnEmptyListCompletesAtOnceAndNoQueueDoesNothing) {
    ExecutionHelper::executeMultiBlocks({}, m_queue, 2, nullptr, recorder("done"));
    EXPECT_EQ(steps(), (std::vector<Step>{{"done", 0, false}}));

    kotest::LogCapture capture;
    ExecutionHelper::executeMultiBlocks({recorder("1")}, nullptr, 2, nullptr, recorder("nothing"));
    EXPECT_EQ(steps().size(), 1u);
    EXPECT_EQ(countLines(capture, 3, "invokeQueue nil"), 1);
}

TEST_F(PacedChainTest, AFailingBlockIsLoggedAndTheChainGoesOn) {
    kotest::LogCapture capture;
    ExecutionHelper::executeMultiBlocks({[] { throw Exception("FirstFailed", "x"); },
                                         [] { throw Exception("SecondFailed", "y"); }, recorder("3")},
                                        m_queue, 1, nullptr, recorder("done"));
    advance(1s);
    advance(1s);
    EXPECT_EQ(steps(), (std::vector<Step>{{"3", 2, true}, {"done", 2, true}}));
    EXPECT_EQ(countLines(capture, 3, "FirstFailed"), 1);
    EXPECT_EQ(countLines(capture, 3, "SecondFailed"), 1);
}

// Polls a condition that another thread makes true; false when it never does.
template <class Condition>
bool pacedChainEventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kGenerousTimeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST_F(PacedChainTest, AChainRunsToItsCompletionAfterItsOwnerLetsTheQueueGo) {
    std::mutex ranLock;
    std::vector<std::string> ran;
    CountDown completed(1);
    auto note = [&](std::string what) {
        return [&, what] {
            std::lock_guard guard(ranLock);
            ran.push_back(what +
                          (SerialQueue::currentLabel() == "chain" ? " on the queue" : " on the caller"));
        };
    };
    const std::weak_ptr<SerialQueue> weakQueue = m_queue;
    ExecutionHelper::executeMultiBlocks({note("1"), note("2"), note("3")}, m_queue, 5, nullptr, [&] {
        note("done")();
        completed.arrive();
    });
    m_queue.reset();
    EXPECT_FALSE(weakQueue.expired());  // the pending step holds it

    m_clock->advance(5s);
    // Block 2 has run once the step after it waits on the clock.
    ASSERT_TRUE(pacedChainEventually([&] { return m_clock->pendingTimerCount() == 1; }));
    m_clock->advance(5s);
    ASSERT_TRUE(completed.waitFor());
    {
        std::lock_guard guard(ranLock);
        EXPECT_EQ(ran, (std::vector<std::string>{"1 on the caller", "2 on the queue", "3 on the queue",
                                                 "done on the queue"}));
    }
    // Once the last step has run nothing holds the queue any more.
    EXPECT_TRUE(pacedChainEventually([&] { return weakQueue.expired(); }));
    EXPECT_EQ(m_clock->pendingTimerCount(), 0u);
}

// ---- bounded parallel run ----

class BoundedRunTest : public ExecutionHelperTest {
protected:
    std::shared_ptr<ko::EventPort> m_cancelSource = ko::EventPort::create(static_cast<const void*>(this));

    void cancel() { ko::EventPort::fireEvent(m_cancelSource, this, {}); }

    // Runs the blocks on a thread of its own; answers the exception it ended with, if any.
    static std::optional<Exception> runCatching(std::vector<ExecutionHelper::Block> blocks, long maxThreads,
                                                const std::shared_ptr<ko::ExecutionControl>& control) {
        try {
            ExecutionHelper::executeMultiBlocks(std::move(blocks), maxThreads, 0, control);
        } catch (...) {
            return Exception::fromCurrentException();
        }
        return std::nullopt;
    }
};

TEST_F(BoundedRunTest, AMaximumBelowOneRunsOneBlockAtATime) {
    std::atomic<int> active{0};
    std::atomic<int> peak{0};
    std::atomic<int> ran{0};
    auto block = [&] {
        const int now = ++active;
        int seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(2ms);  // an overlap window, should a second block start
        --active;
        ++ran;
    };
    ExecutionHelper::executeMultiBlocks({block, block, block, block}, 0, 0, nullptr);
    EXPECT_EQ(ran.load(), 4);
    EXPECT_EQ(peak.load(), 1);
}

TEST_F(BoundedRunTest, BlocksUpToTheMaximumRunTogether) {
    CountDown bothStarted(2);
    std::atomic<int> together{0};
    auto block = [&] {
        bothStarted.arrive();
        if (bothStarted.waitFor()) ++together;  // waits for the other one: needs two at once
    };
    ExecutionHelper::executeMultiBlocks({block, block}, 2, 0, nullptr);
    EXPECT_EQ(together.load(), 2);
}

TEST_F(BoundedRunTest, EachBlockStartsOneIntervalAfterItGotItsSlot) {
    auto clock = std::make_shared<ko::ManualClock>();
    ko::Clock::setDefaultClock(clock);
    const auto start = clock->now();
    std::mutex lock;
    std::vector<double> startedAt;
    auto block = [&] {
        std::lock_guard guard(lock);
        startedAt.push_back(std::chrono::duration<double>(clock->now() - start).count());
    };
    std::thread runner([&] { ExecutionHelper::executeMultiBlocks({block, block}, 1, 3, nullptr); });
    for (int i = 0; i < 2; ++i) {
        // Wait (in real time, briefly) until the run has scheduled the next block on the clock.
        const auto deadline = std::chrono::steady_clock::now() + kGenerousTimeout;
        while (clock->pendingTimerCount() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        clock->advance(3s - 1ns);
        EXPECT_EQ(clock->pendingTimerCount(), 1u);
        clock->advance(1ns);
    }
    runner.join();
    ASSERT_EQ(startedAt.size(), 2u);
    EXPECT_NEAR(startedAt[0], 3.0, 1e-9);
    EXPECT_NEAR(startedAt[1], 6.0, 1e-9);
}

TEST_F(BoundedRunTest, OneFailureRaisesThatBlocksOwnException) {
    std::atomic<int> ran{0};
    bool caughtOwnType = false;
    try {
        ExecutionHelper::executeMultiBlocks(
            {[&] { ++ran; }, [] { throw std::invalid_argument("block two"); }, [&] { ++ran; }}, 3, 0,
            nullptr);
    } catch (const std::invalid_argument& e) {
        caughtOwnType = std::string(e.what()) == "block two";
    }
    EXPECT_TRUE(caughtOwnType);
    EXPECT_EQ(ran.load(), 2);  // the others still ran to their end
}

TEST_F(BoundedRunTest, TwoFailuresRaiseTheMultiFailureExceptionListingBoth) {
    const auto raised = runCatching(
        {[] { throw Exception("FirstFailure", "one"); }, [] {}, [] { throw std::runtime_error("two"); }}, 1,
        nullptr);
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->name(), "MultiOperationFailedException");
    EXPECT_EQ(raised->reason(), "Exception found in multiple block operations.");
    const auto& list = raised->userInfo().at("exceptionList");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].at("name"), "FirstFailure");
    EXPECT_EQ(list[0].at("reason"), "one");
    EXPECT_EQ(list[1].at("className"), "std::runtime_error");
    EXPECT_EQ(list[1].at("reason"), "two");
}

TEST_F(BoundedRunTest, CancellingBetweenBlocksStopsFurtherStartsWhileStartedOnesFinish) {
    auto control = ko::ExecutionControl::create(m_cancelSource);
    std::vector<std::string> ran;  // blocks run one at a time
    ExecutionHelper::executeMultiBlocks({[&] { ran.push_back("1"); },
                                         [&] {
                                             cancel();
                                             ran.push_back("2 finished after the cancel");
                                         },
                                         [&] { ran.push_back("3"); }},
                                        1, 0, control);
    EXPECT_EQ(ran, (std::vector<std::string>{"1", "2 finished after the cancel"}));

    ran.clear();
    ExecutionHelper::executeMultiBlocks({[&] { ran.push_back("x"); }}, 1, 0, control);  // already cancelled
    EXPECT_TRUE(ran.empty());
}

TEST_F(BoundedRunTest, TheControlPublishesTheShareOfAllBlocksFinishedSoFar) {
    auto control = ko::ExecutionControl::create(m_cancelSource);
    std::vector<double> published;  // publications are serialised by the run
    control->onProgressUpdate()->addEventListener(
        ko::Block_IEventListener::create([&](const void*, const std::any& data) {
            published.push_back(std::any_cast<nlohmann::ordered_json>(data).at("percentage").get<double>());
        }));
    ExecutionHelper::executeMultiBlocks({[] {}, [] {}, [] {}, [] {}}, 2, 0, control);
    EXPECT_EQ(published, (std::vector<double>{25, 50, 75, 100}));
}

}  // namespace
