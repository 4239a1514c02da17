#include "Biz/Framework/ResourceHost.h"

#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/Framework/EventResource.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ko::Block_IEventListener;
using ko::EventPort;
using ko::IEventListener;
using ko::ResourceHost;

struct Owner {};

std::shared_ptr<IEventListener> counting(std::atomic<int>& calls) {
    return Block_IEventListener::create([&calls](const void*, const std::any&) { calls.fetch_add(1); });
}

void spinUntil(const std::atomic<bool>& flag) {
    while (!flag.load()) std::this_thread::yield();
}

TEST(ResourceHostTest, DestroyingAHostRemovesEveryListenerBoundThroughIt) {
    Owner owner;
    auto onA = EventPort::create(&owner);
    auto onB = EventPort::create(&owner);
    std::atomic<int> bound{0}, free{0};
    auto host = std::make_unique<ResourceHost>();
    onA->bindEventListener(counting(bound), host.get());
    onB->bindEventListener(counting(bound), host.get());
    onA->bindEventListener(counting(free), nullptr);  // no host: stays until removed by hand
    onA->fireEvent(&owner);
    onB->fireEvent(&owner);
    EXPECT_EQ(bound.load(), 2);

    host.reset();
    onA->fireEvent(&owner);
    onB->fireEvent(&owner);
    EXPECT_EQ(bound.load(), 2);
    EXPECT_EQ(free.load(), 2);
    EXPECT_EQ(onA->listeners().size(), 1u);
    EXPECT_TRUE(onB->listeners().empty());
}

TEST(ResourceHostTest, HostAndPortMayBeDestroyedInEitherOrder) {
    for (const bool portFirst : {true, false}) {
        Owner owner;
        auto port = EventPort::create(&owner);
        auto host = std::make_unique<ResourceHost>();
        std::atomic<int> calls{0};
        std::weak_ptr<IEventListener> listener = port->bindEventListener(counting(calls), host.get());
        if (portFirst) {
            port.reset();
            EXPECT_TRUE(listener.expired());
            host.reset();
        } else {
            host.reset();
            EXPECT_TRUE(listener.expired());
            port->fireEvent(&owner);
            port.reset();
        }
        EXPECT_EQ(calls.load(), 0) << portFirst;
    }
}

TEST(ResourceHostTest, ResourcesAreDisposedInTheOrderAddedAndTheListIsKept) {
    struct Recording : ko::IResource {
        Recording(std::vector<int>& t, int i) : trace(t), id(i) {}
        void onDestroy() override { trace.push_back(id); }
        std::vector<int>& trace;
        int id;
    };
    std::vector<int> trace;
    {
        ResourceHost host;
        for (int i = 1; i <= 3; ++i) host.addResource(std::make_shared<Recording>(trace, i));
        host.addResource(nullptr);
        host.disposeResources();
        EXPECT_EQ(host.resources().size(), 3u);
    }
    EXPECT_EQ(trace, (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

TEST(ResourceHostTest, AListenerMayDestroyItsOwnHostWhileItRuns) {
    Owner owner;
    auto port = EventPort::create(&owner);
    auto host = std::make_unique<ResourceHost>();
    std::atomic<int> after{0};
    port->bindEventListener(Block_IEventListener::create([&](const void*, const std::any&) { host.reset(); }),
                            host.get());
    port->bindEventListener(counting(after), host.get());
    port->fireEvent(&owner);  // must not wait for itself
    EXPECT_EQ(host, nullptr);
    EXPECT_EQ(after.load(), 0);  // its sibling was retired before its turn in that very firing
    EXPECT_TRUE(port->listeners().empty());
}

TEST(ResourceHostTest, DestructionWaitsForAListenerRunningOnAnotherThread) {
    Owner owner;
    auto port = EventPort::create(&owner);
    auto host = std::make_unique<ResourceHost>();
    std::atomic<bool> running{false}, finished{false}, destroyed{false};
    std::atomic<IEventListener*> self{nullptr};
    auto listener = Block_IEventListener::create([&](const void*, const std::any&) {
        running.store(true);
        // Stay inside the call until the host's destruction has begun retiring this listener.
        while (!self.load()->isRetired()) std::this_thread::yield();
        finished.store(true);
    });
    self.store(listener.get());
    port->bindEventListener(listener, host.get());
    std::weak_ptr<IEventListener> weak = std::static_pointer_cast<IEventListener>(listener);

    std::thread firing([&] { port->fireEvent(&owner); });
    spinUntil(running);
    listener.reset();  // only the port and the firing hold it now
    std::thread destroying([&] {
        host.reset();
        EXPECT_TRUE(finished.load());  // the running call ended before the host was gone
        destroyed.store(true);
    });
    destroying.join();
    firing.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_TRUE(weak.expired());
}

TEST(ResourceHostTest, AFiringThatTookTheListBeforeTheHostWentAwayCallsNothingOfIt) {
    Owner owner;
    auto port = EventPort::create(&owner);
    auto host = std::make_unique<ResourceHost>();
    std::atomic<bool> inFirst{false}, hostGone{false};
    std::atomic<int> bound{0};
    port->addEventListener(Block_IEventListener::create([&](const void*, const std::any&) {
        inFirst.store(true);
        spinUntil(hostGone);
    }));
    port->bindEventListener(counting(bound), host.get());

    std::thread firing([&] { port->fireEvent(&owner); });
    spinUntil(inFirst);
    host.reset();  // the bound listener is not running, so this does not wait
    hostGone.store(true);
    firing.join();
    EXPECT_EQ(bound.load(), 0);
}

TEST(ResourceHostTest, AResourceWhoseListenerIsGoneDoesNothing) {
    Owner owner;
    auto port = EventPort::create(&owner);
    std::atomic<int> calls{0};
    auto kept = counting(calls);
    port->addEventListener(kept);
    ko::EventResource resource(port, std::weak_ptr<IEventListener>());
    resource.onDestroy();
    port->fireEvent(&owner);
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
