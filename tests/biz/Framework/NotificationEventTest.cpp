#include "Biz/Framework/NotificationEvent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using ko::Notification;
using ko::NotificationCenter;
using ko::NotificationEvent;

struct ChatController {
    std::vector<Notification> seen;
    void chatEvent(const Notification& n) { seen.push_back(n); }
};

struct EventFixture : ::testing::Test {
    NotificationCenter center;
    std::shared_ptr<ChatController> observer = std::make_shared<ChatController>();
};

TEST_F(EventFixture, PostsUnderItsNameWithItselfAsObjectAndTheDataAsUserInfo) {
    int owner = 0;
    NotificationEvent event(&owner, center);
    event.fireEvent();  // no observers yet: nothing happens
    event.addEventObserver(observer, &ChatController::chatEvent);
    event.fireEventWithData({{"chatId", 7}});
    event.fireEvent();
    ASSERT_EQ(observer->seen.size(), 2u);
    const Notification& first = observer->seen[0];
    EXPECT_EQ(first.name, "EVENT_NOTIFICATION");
    EXPECT_EQ(std::any_cast<const NotificationEvent*>(first.object), &event);
    EXPECT_EQ(first.sender, &event);
    EXPECT_EQ(first.userInfo, (nlohmann::ordered_json{{"chatId", 7}}));
    EXPECT_TRUE(observer->seen[1].userInfo.is_null());
    EXPECT_EQ(event.owner(), &owner);
}

TEST_F(EventFixture, ObserversOfOneEventDoNotSeeAnotherEventOfTheSameOwner) {
    int owner = 0;
    NotificationEvent onOpen(&owner, center), onClose(&owner, center);
    auto other = std::make_shared<ChatController>();
    onOpen.addEventObserver(observer, &ChatController::chatEvent);
    onClose.addEventObserver(other, &ChatController::chatEvent);
    onClose.fireEvent();
    onClose.fireEvent();
    EXPECT_TRUE(observer->seen.empty());
    EXPECT_EQ(other->seen.size(), 2u);
}

TEST_F(EventFixture, RemovingAnObserverEndsItsRegistrationsWithThisEventOnly) {
    int owner = 0;
    NotificationEvent a(&owner, center), b(&owner, center);
    a.addEventObserver(observer, &ChatController::chatEvent);
    a.addEventObserver(observer, &ChatController::chatEvent);
    b.addEventObserver(observer, &ChatController::chatEvent);
    a.removeEventObserver(observer.get());
    a.fireEvent();
    b.fireEvent();
    EXPECT_EQ(observer->seen.size(), 1u);
}

TEST_F(EventFixture, AReleasedObserverIsNotCalledAndADestroyedEventLeavesNoRegistration) {
    int owner = 0;
    std::weak_ptr<ChatController> weak = observer;
    {
        NotificationEvent event(&owner, center);
        event.addEventObserver(observer, &ChatController::chatEvent);
        observer.reset();
        EXPECT_TRUE(weak.expired());  // the event does not keep its observers
        event.fireEvent();            // calls nothing
    }
    int calls = 0;
    center.addObserver(NotificationEvent::kNotificationName, [&](const Notification&) { ++calls; });
    NotificationEvent later(&owner, center);
    later.fireEvent();
    EXPECT_EQ(calls, 1);  // only the catch-all observer: the destroyed event's registration is gone
}

TEST_F(EventFixture, ATrackedOwnerThatIsGoneIsReportedAsNone) {
    auto owner = std::make_shared<int>(1);
    NotificationEvent event(owner, center);
    EXPECT_EQ(event.owner(), owner.get());
    owner.reset();
    EXPECT_EQ(event.owner(), nullptr);
}

}  // namespace
