// View helpers and animations offscreen, on a manual clock: pinning, rows in
// equal shares, height rules that never stack, the sliding switch (also when
// its view is gone first), delayed removal, the loading of a described view,
// the guarded animation's single callback and the frame-driven adapter.
#include "uiqt/support/OffscreenQt.h"

#include "UI/ports/MainThread.h"
#include "UI/ports/UiPorts.h"
#include "UI/qt/list/AnimationAdapter.h"
#include "UI/qt/list/KoCAAnimationGroup.h"
#include "UI/qt/list/KoCABasicAnimation.h"
#include "UI/qt/list/ViewHelper.h"
#include "platform/MainQueue.h"
#include "platform/ManualClock.h"
#include "support/LogCapture.h"
#include "ui/ManualClockUiTest.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <thread>

namespace {

using namespace std::chrono_literals;

void viewHelperTestPump() {
    ko::MainQueue::runUntil([] { return false; }, std::chrono::milliseconds(5));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits for a real event (an animation's end) with a generous limit.
bool viewHelperTestWaitFor(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    poll.start(5);
    if (!done()) loop.exec();
    return done();
}

class ViewHelperTest : public kotest::ManualClockUiTest {
protected:
    void pump() override { viewHelperTestPump(); }
    int debugLines(const std::string& text) const { return logLines(text, 0); }
};

TEST_F(ViewHelperTest, PinningASmallerChildGivesItTheParentsSizeAndLogsOnce) {
    QWidget parent;
    parent.resize(200, 100);
    auto* child = new QLabel;
    child->resize(50, 20);
    ko::addSubview(&parent, child, true);
    parent.show();
    viewHelperTestPump();
    EXPECT_EQ(child->geometry(), parent.rect());
    EXPECT_EQ(debugLines("aView=QLabel"), 1);
    ASSERT_NE(ko::findConstraintFrom(&parent, child, ko::LayoutAttribute::Trailing, &parent,
                                     ko::LayoutAttribute::Trailing),
              nullptr);

    auto* same = new QWidget;
    same->resize(parent.size());
    ko::addSubview(&parent, same, true);
    EXPECT_EQ(debugLines("aView="), 1) << "a child of the parent's size is pinned without a line";
}

TEST_F(ViewHelperTest, ThreeViewsShareTheRowInThirdsAndAnEmptyRowEmptiesTheParent) {
    QWidget parent;
    parent.resize(300, 40);
    QPointer<QWidget> stale(new QWidget(&parent));
    std::vector<QWidget*> views{new QPushButton("a"), new QLabel("b"), new QWidget};
    ko::setSubviewsHorizontally(&parent, views, nullptr);
    parent.show();
    viewHelperTestPump();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(views[static_cast<std::size_t>(i)]->geometry(), QRect(100 * i, 0, 100, 40));
    }
    EXPECT_TRUE(stale.isNull()) << "the former children are removed";
    ko::setSubviewsHorizontally(&parent, {}, nullptr);
    viewHelperTestPump();
    EXPECT_TRUE(parent.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
}

TEST_F(ViewHelperTest, UpdatingTheHeightTwiceLeavesOneRuleWithTheSecondValue) {
    QWidget view;
    const ko::LayoutRule* first = ko::updateConstraintForHeight(&view, 30);
    const ko::LayoutRule* second = ko::updateConstraintForHeight(&view, 48);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ko::findSelfConstraint(&view, ko::LayoutAttribute::Height), second);
    EXPECT_DOUBLE_EQ(second->constant, 48);
    EXPECT_EQ(ko::layoutRules(&view).size(), 1u);
    EXPECT_EQ(view.minimumHeight(), 48);
    EXPECT_EQ(view.maximumHeight(), 48);
    EXPECT_EQ(ko::findSelfConstraint(&view, ko::LayoutAttribute::Width), nullptr);
}

TEST_F(ViewHelperTest, ASlideEndsOnceAtTheGuardWithTheViewsSwapped) {
    QWidget parent;
    parent.resize(200, 100);
    auto* current = new QWidget(&parent);
    auto* other = new QWidget(&parent);
    current->setGeometry(0, 0, 200, 100);
    other->setGeometry(0, 0, 200, 100);
    other->hide();
    parent.show();
    int calls = 0;
    ko::moveViewWithAnimation(current, other, true, [&] { ++calls; });
    EXPECT_TRUE(other->isVisible());
    advance(349ms);
    EXPECT_EQ(calls, 0);
    advance(1ms);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(current->isVisible());
    EXPECT_TRUE(other->isVisible());
    viewHelperTestWaitFor([&] { return other->pos() == QPoint(0, 0); });
    EXPECT_EQ(other->pos(), QPoint(0, 0));
    advance(1s);
    EXPECT_EQ(calls, 1);
}

TEST_F(ViewHelperTest, ASlideWhoseViewIsReleasedFirstDoesNothingAndNeverCallsBack) {
    QWidget parent;
    auto* current = new QWidget(&parent);
    auto* other = new QWidget(&parent);
    other->hide();
    int calls = 0;
    std::thread worker([&] { ko::moveViewWithAnimation(current, other, false, [&] { ++calls; }); });
    worker.join();
    delete current;
    viewHelperTestPump();
    advance(1s);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(other->isVisibleTo(&parent));
}

TEST_F(ViewHelperTest, AnAnimatedRemovalWaitsForItsDuration) {
    QWidget parent;
    QPointer<QWidget> child(new QWidget(&parent));
    ko::removeFromSuperviewAnimated(child, 0.3);
    advance(299ms);
    ASSERT_FALSE(child.isNull());
    EXPECT_EQ(child->parentWidget(), &parent);
    advance(1ms);
    EXPECT_TRUE(child.isNull());
}

TEST_F(ViewHelperTest, LooksAndTheDesktopsAnswers) {
    QWidget view;
    auto* child = new QWidget(&view);
    EXPECT_EQ(ko::insertVibrancyViewBlendingMode(&view, 0), nullptr);
    EXPECT_EQ(ko::insertVibrancyViewBlendingMode(&view, 1, 3), nullptr);
    EXPECT_EQ(view.children().size(), 1);
    EXPECT_EQ(view.children()[0], child);
    EXPECT_FALSE(ko::kobmBackgroundColor(&view).isValid());
    ko::setKobmBackgroundColor(&view, QColor(0x2C8FFF));
    EXPECT_EQ(ko::kobmBackgroundColor(&view), QColor(0x2C8FFF));
    view.resize(40, 40);
    ko::setBorderColor(&view, QColor(Qt::red), 2);
    ko::setBorderColor(&view, QColor(Qt::red), 2);  // one overlay, updated
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, 20).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(shot.pixelColor(20, 20).rgb(), QColor(0x2C8FFF).rgb());
    EXPECT_EQ(ko::convertViewCoordinateToScreen(nullptr), QRect());
    child->setGeometry(5, 6, 10, 10);
    EXPECT_EQ(ko::convertViewCoordinateToScreen(child).size(), QSize(10, 10));
}

TEST_F(ViewHelperTest, LoadingADescribedViewAnswersTheFirstObjectOfTheClass) {
    struct Described : ko::IWindowView, ko::IQtTopLevelObjects {
        void show() override {}
        void showAndMakeKey() override {}
        void close() override {}
        bool isVisible() const override { return false; }
        bool isKey() const override { return false; }
        bool isMinimized() const override { return false; }
        ko::Rect frame() const override { return {}; }
        void center() override {}
        void setFrame(const ko::Rect&) override {}
        std::optional<ko::Rect> screenFrame() const override { return std::nullopt; }
        std::optional<ko::Rect> screenVisibleFrame() const override { return std::nullopt; }
        void setTitle(const std::string&) override {}
        void setClosedHandler(std::function<void()>) override {}
        std::vector<QObject*> takeTopLevelObjects(QObject*) override {
            auto* a = new QLabel("first");
            auto* b = new QLabel("second");
            return {new QWidget, a, b};
        }
    };
    struct Factory : ko::IViewFactory {
        std::shared_ptr<ko::IWindowView> makeWindowView(const std::string& name) override {
            if (name == "MemberCell") return std::make_shared<Described>();
            return nullptr;
        }
    };
    ko::UiPorts ports = ko::uiPorts();
    ports.views = std::make_shared<Factory>();
    ko::installUiPorts(ports);
    std::unique_ptr<QObject> label(ko::loadWithNibNamed("MemberCell", nullptr, QLabel::staticMetaObject));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(static_cast<QLabel*>(label.get())->text(), "first");
    EXPECT_EQ(ko::loadWithNibNamed("MemberCell", nullptr, QPushButton::staticMetaObject), nullptr);
    EXPECT_EQ(ko::loadWithNibNamed("Missing", nullptr, QLabel::staticMetaObject), nullptr);
    viewHelperTestPump();
}

TEST_F(ViewHelperTest, AButtonAdapterHearsTheButtonAndLetsGoOfItWhenItIsDeleted) {
    auto* button = new QPushButton("Go");
    auto adapter = std::make_shared<ko::ButtonAdapter>();
    adapter->bindButton(ko::buttonView(button));
    int clicks = 0;
    adapter->setBtnClickBlock([&] { ++clicks; });
    button->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ko::buttonView(button), adapter->btn());
    delete button;
    EXPECT_EQ(adapter->btn(), nullptr);
}

TEST_F(ViewHelperTest, AGuardedAnimationThatEndsCallsBackOnceWithTheReportedFlag) {
    QWidget target;
    std::vector<bool> calls;
    auto animation = ko::KoCABasicAnimation::animation(&target, "pos");
    animation->setFromValue(QPoint(0, 0));
    animation->setToValue(QPoint(10, 0));
    animation->setOnAnimationStop([&](bool finished) { calls.push_back(finished); });
    animation->setDuration(0.02);
    animation->start();
    ASSERT_TRUE(viewHelperTestWaitFor([&] { return !calls.empty(); }));
    advance(1s);
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_EQ(target.pos(), QPoint(10, 0));

    // Stopped early: reported as not finished, once.
    calls.clear();
    auto early = ko::KoCABasicAnimation::animation(&target, "pos");
    early->setToValue(QPoint(50, 0));
    early->setOnAnimationStop([&](bool finished) { calls.push_back(finished); });
    early->setDuration(10);
    early->start();
    early->stop();
    advance(11s);
    EXPECT_EQ(calls, std::vector<bool>{false});
}

TEST_F(ViewHelperTest, AGroupReportsItsEndOnce) {
    QWidget target;
    auto group = ko::KoCAAnimationGroup::animation();
    auto* move = new QPropertyAnimation(&target, "pos");
    move->setEndValue(QPoint(5, 5));
    move->setDuration(20);
    group->addAnimation(move);
    std::vector<bool> calls;
    group->setOnAnimationStop([&](bool finished) { calls.push_back(finished); });
    group->start();
    ASSERT_TRUE(viewHelperTestWaitFor([&] { return !calls.empty(); }));
    viewHelperTestPump();
    EXPECT_EQ(calls, std::vector<bool>{true});
}

TEST_F(ViewHelperTest, AnimationAdapterRunsWithoutCallbacksAndReportsItsMarksAndEnd) {
    {
        ko::AnimationAdapter bare(0.02, 3);
        EXPECT_TRUE(bare.startAnimation());
        EXPECT_TRUE(bare.isAnimating());
        EXPECT_EQ(bare.currentValue(), 0.0f);
        ASSERT_TRUE(viewHelperTestWaitFor([&] { return !bare.isAnimating(); }));
        EXPECT_EQ(bare.currentValue(), 0.0f);
    }
    {
        ko::AnimationAdapter refused(0.02, 0);
        refused.setAnimationShouldStartBlock([] { return false; });
        EXPECT_FALSE(refused.startAnimation());
        EXPECT_FALSE(refused.isAnimating());
    }
    ko::AnimationAdapter adapter(0.05, 2);
    std::vector<float> marks;
    int ends = 0;
    int stops = 0;
    adapter.setProgressMarks({0.5f, 0.25f, 1.0f});
    adapter.setDidReachProgressMarkBlock([&](float mark) { marks.push_back(mark); });
    adapter.setAnimationDidEndBlock([&] { ++ends; });
    adapter.setAnimationDidStopBlock([&] { ++stops; });
    adapter.setValueForProgressBlock([](float p) { return 100 * p; });
    ASSERT_TRUE(adapter.startAnimation());
    ASSERT_TRUE(viewHelperTestWaitFor([&] { return ends == 1; }));
    EXPECT_EQ(marks, (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_FLOAT_EQ(adapter.currentValue(), 100);
    EXPECT_EQ(stops, 0);
    ASSERT_TRUE(adapter.startAnimation());
    adapter.stopAnimation();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(ends, 1);
}

}  // namespace
