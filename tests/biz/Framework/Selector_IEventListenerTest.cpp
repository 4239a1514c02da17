#include "Biz/Framework/Selector_IEventListener.h"

#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/ResourceHost.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

namespace {

using ko::EventPort;
using ko::Selector_IEventListener;

struct ListenerOwner {};

class Window {
public:
    virtual ~Window() = default;
    void rmStartConfEvent(const void* sender, const std::any& data) {
        senders.push_back(sender);
        values.push_back(std::any_cast<int>(data));
    }
    std::vector<const void*> senders;
    std::vector<int> values;
};
class ChatWindow : public Window {};

TEST(Selector_IEventListenerTest, CallsTheMemberFunctionOfALiveTarget) {
    ListenerOwner owner;
    auto port = EventPort::create(&owner);
    auto target = std::make_shared<ChatWindow>();  // a base-class member on a derived target
    auto listener =
        port->addEventListener(Selector_IEventListener::create(&Window::rmStartConfEvent, target));
    EventPort::fireEvent(port, &owner, 5);
    EXPECT_EQ(target->senders, (std::vector<const void*>{&owner}));
    EXPECT_EQ(target->values, (std::vector<int>{5}));
}

TEST(Selector_IEventListenerTest, AReleasedTargetOrNoSelectorCallsNothing) {
    auto target = std::make_shared<Window>();
    auto noSelector =
        Selector_IEventListener::create(Selector_IEventListener::Selector<Window>(nullptr), target);
    EXPECT_FALSE(noSelector->hasSelector());
    noSelector->processEvent(nullptr, 1);
    EXPECT_TRUE(target->values.empty());

    auto listener = Selector_IEventListener::create(&Window::rmStartConfEvent, target);
    std::weak_ptr<Window> weak = target;
    target.reset();
    EXPECT_TRUE(weak.expired());  // the listener does not keep its target
    EXPECT_EQ(listener->target(), nullptr);
    listener->processEvent(nullptr, 1);  // raises nothing
}

TEST(Selector_IEventListenerTest, TheTargetLivesThroughACallThatReleasesItsLastOwner) {
    struct SelfReleasing {
        std::shared_ptr<SelfReleasing>* holder = nullptr;
        bool survived = false;
        void onEvent(const void*, const std::any&) {
            holder->reset();  // the listener's own reference keeps this object alive until the call ends
            survived = true;
        }
    };
    auto target = std::make_shared<SelfReleasing>();
    target->holder = &target;
    std::weak_ptr<SelfReleasing> weak = target;
    auto listener = Selector_IEventListener::create(&SelfReleasing::onEvent, target);
    listener->processEvent(nullptr, {});
    EXPECT_EQ(target, nullptr);
    EXPECT_TRUE(weak.expired());
}

}  // namespace
