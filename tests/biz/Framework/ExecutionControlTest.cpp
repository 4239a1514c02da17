#include "Biz/Framework/ExecutionControl.h"

#include "Biz/Framework/Block_IEventListener.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using ko::ExecutionControl;
using Json = nlohmann::ordered_json;

// Everything a control's progress port fired, in order.
class ProgressLog {
public:
    explicit ProgressLog(const std::shared_ptr<ExecutionControl>& control) {
        control->onProgressUpdate()->addEventListener(ko::Block_IEventListener::create(
            [this, sender = static_cast<const void*>(control.get())](const void* from, const std::any& data) {
                std::lock_guard guard(m_lock);
                EXPECT_EQ(from, sender);
                m_events.push_back(std::any_cast<Json>(data));
            }));
    }
    std::vector<Json> events() {
        std::lock_guard guard(m_lock);
        return m_events;
    }
    double lastPercentage() {
        const auto all = events();
        return all.empty() ? -1 : all.back().at("percentage").get<double>();
    }

private:
    std::mutex m_lock;
    std::vector<Json> m_events;
};

class ExecutionControlTest : public ::testing::Test {
protected:
    void cancel() { ko::EventPort::fireEvent(m_cancelSource, this, {}); }

    std::shared_ptr<ko::EventPort> m_cancelSource = ko::EventPort::create(static_cast<const void*>(this));
};

TEST_F(ExecutionControlTest, ANewControlHasItsWholeShareAndOneZeroEntry) {
    auto control = ExecutionControl::create(m_cancelSource);
    EXPECT_FALSE(control->isCancelled());
    EXPECT_EQ(control->totalPortionLeft(), 100.0);
    const auto map = control->progressMap();
    ASSERT_EQ(map.count(), 1u);
    EXPECT_EQ(map.valueForKey(control->controlId())->value, 0.0);
    EXPECT_EQ(control->onCancel(), m_cancelSource);
}

TEST_F(ExecutionControlTest, PublishingAddsPercentageToACopyOfTheData) {
    auto control = ExecutionControl::create(m_cancelSource);
    ProgressLog log(control);
    control->publishProgress(40, Json{{"file", "a.txt"}, {"percentage", "overwritten"}});
    control->publishProgress(60, nullptr);
    const auto events = log.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], (Json{{"file", "a.txt"}, {"percentage", 40.0}}));
    EXPECT_EQ(events[1], (Json{{"percentage", 60.0}}));  // replaces the own entry, does not add
}

TEST_F(ExecutionControlTest, DataThatIsNotADictionaryIsLoggedAndLeftOut) {
    kotest::LogCapture capture;
    auto control = ExecutionControl::create(m_cancelSource);
    ProgressLog log(control);
    control->publishProgress(10, Json::array({1, 2}));
    EXPECT_EQ(log.events(), std::vector<Json>{(Json{{"percentage", 10.0}})});
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].level, 3);
}

TEST_F(ExecutionControlTest, PortionsOfThirtyFiftyAndTheRestAddUpToAHundred) {
    auto parent = ExecutionControl::create(m_cancelSource);
    ProgressLog log(parent);
    auto a = parent->getSplitControl(30);
    auto b = parent->getSplitControl(50);
    EXPECT_DOUBLE_EQ(parent->totalPortionLeft(), 20.0);

    a->publishProgress(100, Json{{"part", "a"}});
    EXPECT_DOUBLE_EQ(log.lastPercentage(), 30.0);
    EXPECT_EQ(log.events().back().at("part"), "a");  // the child's other entries are kept
    b->publishProgress(50, nullptr);
    EXPECT_DOUBLE_EQ(log.lastPercentage(), 55.0);
    b->publishProgress(100, nullptr);
    parent->publishProgress(100, nullptr);  // 100 % of its own remaining 20
    EXPECT_DOUBLE_EQ(log.lastPercentage(), 100.0);
    EXPECT_EQ(log.events().size(), 4u);
}

TEST_F(ExecutionControlTest, APortionLargerThanWhatIsLeftYieldsTheRemainder) {
    auto parent = ExecutionControl::create(m_cancelSource);
    ProgressLog log(parent);
    auto big = parent->getSplitControl(80);
    auto rest = parent->getSplitControl(50);
    auto none = parent->getSplitControl(10);
    EXPECT_EQ(parent->totalPortionLeft(), 0.0);
    rest->publishProgress(100, nullptr);
    EXPECT_DOUBLE_EQ(log.lastPercentage(), 20.0);
    none->publishProgress(100, nullptr);
    EXPECT_DOUBLE_EQ(log.lastPercentage(), 20.0);
    big->publishProgress(100, nullptr);
    EXPECT_DOUBLE_EQ(log.lastPercentage(), 100.0);
}

TEST_F(ExecutionControlTest, NegativeOrNaNPortionsTakeNothing) {
    auto parent = ExecutionControl::create(m_cancelSource);
    ProgressLog log(parent);
    auto negative = parent->getSplitControl(-30);
    auto nan = parent->getSplitControl(std::nan(""));
    EXPECT_EQ(parent->totalPortionLeft(), 100.0);
    negative->publishProgress(100, nullptr);
    nan->publishProgress(100, nullptr);
    parent->publishProgress(100, nullptr);
    EXPECT_DOUBLE_EQ(log.lastPercentage(), 100.0);
}

TEST_F(ExecutionControlTest, ProgressFlowsUpATreeScaledAtEachLevel) {
    auto root = ExecutionControl::create(m_cancelSource);
    ProgressLog log(root);
    auto child = root->getSplitControl(50);
    auto grandchild = child->getSplitControl(40);  // 40 % of 50 % = 20 % of the root
    grandchild->publishProgress(50, nullptr);
    EXPECT_DOUBLE_EQ(log.lastPercentage(), 10.0);
    child->publishProgress(100, nullptr);  // its own 60 % of 50 % = 30 % of the root
    EXPECT_DOUBLE_EQ(log.lastPercentage(), 40.0);
}

TEST_F(ExecutionControlTest, AFinishedChildKeepsItsShareAfterItIsGone) {
    // Children come and go; a later child must never take over an earlier one's entry.
    auto parent = ExecutionControl::create(m_cancelSource);
    ProgressLog log(parent);
    for (int i = 0; i < 4; ++i) parent->getSplitControl(25)->publishProgress(100, nullptr);
    EXPECT_EQ(parent->progressMap().count(), 5u);
    EXPECT_DOUBLE_EQ(log.lastPercentage(), 100.0);
}

TEST_F(ExecutionControlTest, TheCancelSourceCancelsAndSplitsInheritTheFlagAndTheSource) {
    auto bound = std::make_shared<int>(7);
    auto parent = ExecutionControl::create(m_cancelSource, bound);
    auto early = parent->getSplitControl(10);
    EXPECT_FALSE(early->isCancelled());
    EXPECT_EQ(early->bindObject(), bound);

    cancel();
    EXPECT_TRUE(parent->isCancelled());
    EXPECT_TRUE(early->isCancelled());  // it listens to the same source
    EXPECT_TRUE(parent->getSplitControl(10)->isCancelled());

    auto byHand = ExecutionControl::create(nullptr);
    auto child = byHand->getSplitControl(10);
    byHand->setIsCanceled(true);
    EXPECT_FALSE(child->isCancelled());  // the flag is copied at the split only
    EXPECT_TRUE(byHand->getSplitControl(10)->isCancelled());
}

TEST_F(ExecutionControlTest, TheBoundObjectIsHeldWeakly) {
    auto bound = std::make_shared<int>(1);
    auto control = ExecutionControl::create(m_cancelSource, bound);
    bound.reset();
    EXPECT_EQ(control->bindObject(), nullptr);
}

TEST_F(ExecutionControlTest, GoneControlsLeaveNoListenerBehind) {
    auto parent = ExecutionControl::create(m_cancelSource);
    auto child = parent->getSplitControl(50);
    EXPECT_EQ(m_cancelSource->listeners().size(), 2u);
    parent.reset();
    EXPECT_EQ(m_cancelSource->listeners().size(), 1u);
    EXPECT_TRUE(child->onProgressUpdate()->listeners().empty());
    child->publishProgress(100, nullptr);  // nobody to tell, nothing breaks
    cancel();
    EXPECT_TRUE(child->isCancelled());
    child.reset();
    EXPECT_TRUE(m_cancelSource->listeners().empty());
}

TEST_F(ExecutionControlTest, ChildrenPublishingFromManyThreadsSumCorrectly) {
    auto parent = ExecutionControl::create(nullptr);
    ProgressLog log(parent);
    constexpr int kChildren = 8;
    std::vector<std::shared_ptr<ko::IExecutionControl>> children;
    for (int i = 0; i < kChildren; ++i) children.push_back(parent->getSplitControl(100.0 / kChildren));
    std::vector<std::thread> threads;
    for (auto& child : children) {
        threads.emplace_back([child] {
            for (int p = 1; p <= 100; ++p) child->publishProgress(p, nullptr);
        });
    }
    for (auto& thread : threads) thread.join();
    parent->doPublishProgress(nullptr);
    EXPECT_NEAR(log.lastPercentage(), 100.0, 1e-9);
    EXPECT_EQ(log.events().size(), kChildren * 100u + 1);
}

}  // namespace
