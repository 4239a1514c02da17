#include "Biz/Framework/NotificationDispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ko::Notification;
using ko::NotificationCenter;
using ko::NotificationDispatcher;

class RecordingHandler : public ko::INotificationHandler {
public:
    explicit RecordingHandler(std::string name) : m_name(std::move(name)) {}
    std::string getName() const override { return m_name; }
    void handleNotification(const Notification& n) override { received.push_back(n.userInfo); }
    std::vector<nlohmann::ordered_json> received;

private:
    std::string m_name;
};

const char* const kKickoff = "KO_NOTIFICATION_NAME_CURRENT_LOGIN_USER_KICKOFF";
const char* const kUnlogin = "KO_NOTIFICATION_NAME_CURRENT_USER_UNLOGIN";

struct DispatcherFixture : ::testing::Test {
    NotificationCenter center;
    std::shared_ptr<RecordingHandler> kickoff = std::make_shared<RecordingHandler>(kKickoff);
    std::shared_ptr<RecordingHandler> unlogin = std::make_shared<RecordingHandler>(kUnlogin);
};

TEST_F(DispatcherFixture, RoutesEachRegisteredNameToItsHandler) {
    NotificationDispatcher dispatcher({kickoff, unlogin}, center);
    EXPECT_EQ(dispatcher.notificationHandlerMap().size(), 2u);
    center.post(kKickoff, {}, {{"reason", 3}});  // not registered yet
    dispatcher.registerNotificationHandlers();
    center.post(kKickoff, {}, {{"reason", 4}});
    center.post(kUnlogin, {}, {{"state", 1}});
    center.post("SOMETHING_ELSE", {}, {{"x", 1}});
    ASSERT_EQ(kickoff->received.size(), 1u);
    EXPECT_EQ(kickoff->received[0], (nlohmann::ordered_json{{"reason", 4}}));
    ASSERT_EQ(unlogin->received.size(), 1u);
}

TEST_F(DispatcherFixture, AnUnknownNameDoesNothing) {
    NotificationDispatcher dispatcher({kickoff}, center);
    dispatcher.handleNotification(
        Notification{"KOBM_NOTIFICATION_NAME_CONVERSATION_CHANGE", {}, nullptr, nullptr});
    EXPECT_TRUE(kickoff->received.empty());
    dispatcher.handleNotification(Notification{kKickoff, {}, {{"clearAcc", 1}}, nullptr});
    EXPECT_EQ(kickoff->received.size(), 1u);
}

TEST_F(DispatcherFixture, RegisteringTwiceDeliversOnceAndUnregisteringStopsDelivery) {
    NotificationDispatcher dispatcher({kickoff}, center);
    dispatcher.registerNotificationHandlers();
    dispatcher.registerNotificationHandlers();
    center.post(kKickoff);
    EXPECT_EQ(kickoff->received.size(), 1u);
    dispatcher.unregisterNotificationHandlers();
    EXPECT_FALSE(dispatcher.isRegistered());
    center.post(kKickoff);
    EXPECT_EQ(kickoff->received.size(), 1u);
    dispatcher.unregisterNotificationHandlers();  // again: nothing to do
}

TEST_F(DispatcherFixture, ALaterHandlerOfTheSameNameWinsAndMissingOnesAreSkipped) {
    auto second = std::make_shared<RecordingHandler>(kKickoff);
    NotificationDispatcher dispatcher({kickoff, nullptr, second}, center);
    dispatcher.registerNotificationHandlers();
    center.post(kKickoff);
    EXPECT_TRUE(kickoff->received.empty());
    EXPECT_EQ(second->received.size(), 1u);
}

TEST_F(DispatcherFixture, DestructionUnregistersAndHandlersOutliveTheDispatcherWhileRegistered) {
    std::weak_ptr<RecordingHandler> weak = kickoff;
    {
        NotificationDispatcher dispatcher({kickoff}, center);
        dispatcher.registerNotificationHandlers();
        kickoff.reset();
        EXPECT_FALSE(weak.expired());  // the registration holds it
    }
    EXPECT_TRUE(weak.expired());
    center.post(kKickoff);  // reaches nothing, destroyed or not
}

}  // namespace
