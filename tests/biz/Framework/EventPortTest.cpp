#include "Biz/Framework/EventPort.h"

#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/ResourceHost.h"
#include "Biz/Framework/Selector_IEventListener.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

// Appends its name to a shared trace each time it is called.
std::shared_ptr<IEventListener> tracing(std::vector<std::string>& trace, std::string name) {
    return Block_IEventListener::create(
        [&trace, name](const void*, const std::any&) { trace.push_back(name); });
}

struct Owner {
    int tag = 0;
};

TEST(EventPortTest, APortWithNoListenersFiresWithoutEffect) {
    Owner owner;
    auto port = EventPort::create(&owner);
    port->fireEvent(&owner);
    EXPECT_FALSE(EventPort::fireEvent(port, &owner, nlohmann::ordered_json{{"k", 1}}));
    EXPECT_TRUE(port->listeners().empty());
}

TEST(EventPortTest, ListenersRunInOrderWithSenderAndData) {
    Owner owner;
    auto port = EventPort::create(&owner);
    std::vector<std::string> trace;
    port->addEventListener(Block_IEventListener::create([&](const void* sender, const std::any& data) {
        EXPECT_EQ(sender, &owner);
        trace.push_back("a:" + std::any_cast<nlohmann::ordered_json>(data).at("id").get<std::string>());
    }));
    port->addEventListener(tracing(trace, "b"));
    EventPort::fireEvent(port, &owner, nlohmann::ordered_json{{"id", "42"}});
    EXPECT_EQ(trace, (std::vector<std::string>{"a:42", "b"}));
}

TEST(EventPortTest, AListenerAddedTwiceRunsTwiceAndOneRemovalRemovesBoth) {
    Owner owner;
    auto port = EventPort::create(&owner);
    std::vector<std::string> trace;
    auto twice = tracing(trace, "twice");
    auto other = tracing(trace, "other");
    EXPECT_EQ(port->addEventListener(twice), twice);
    port->addEventListener(other);
    port->addEventListener(twice);
    port->fireEvent(&owner);
    EXPECT_EQ(trace, (std::vector<std::string>{"twice", "other", "twice"}));

    trace.clear();
    EXPECT_EQ(port->removeEventListener(twice), twice);
    port->fireEvent(&owner);
    EXPECT_EQ(trace, (std::vector<std::string>{"other"}));
    // Removing what is not there, or nothing, changes nothing.
    port->removeEventListener(twice);
    port->removeEventListener(nullptr);
    EXPECT_EQ(port->addEventListener(nullptr), nullptr);
    EXPECT_EQ(port->listeners().size(), 1u);
}

TEST(EventPortTest, OnlyTheOwnerPublishesThroughTheStaticForm) {
    Owner owner, stranger;
    auto port = EventPort::create(&owner);
    std::vector<std::string> trace;
    port->addEventListener(tracing(trace, "l"));

    struct Case {
        const char* what;
        std::shared_ptr<ko::IEventDispatcher> port;
        const void* sender;
        bool delivered;
    };
    const Case cases[] = {
        {"owner", port, &owner, true},
        {"another sender", port, &stranger, false},
        {"no sender", port, nullptr, false},
        {"no port", nullptr, &owner, false},
    };
    for (const Case& c : cases) {
        trace.clear();
        EXPECT_FALSE(EventPort::fireEvent(c.port, c.sender, std::any())) << c.what;
        EXPECT_EQ(trace.size(), c.delivered ? 1u : 0u) << c.what;
    }
}

TEST(EventPortTest, ATrackedOwnerThatIsGoneCanNoLongerPublish) {
    auto owner = std::make_shared<Owner>();
    const void* identity = owner.get();
    auto port = EventPort::create(owner);
    std::vector<std::string> trace;
    port->addEventListener(tracing(trace, "l"));
    EXPECT_EQ(port->owner(), identity);
    owner.reset();
    EXPECT_EQ(port->owner(), nullptr);
    EventPort::fireEvent(port, identity, std::any());
    EXPECT_TRUE(trace.empty());
}

TEST(EventPortTest, AListenerRemovedDuringAFiringStillRunsInThatFiringButNotTheNext) {
    Owner owner;
    auto port = EventPort::create(&owner);
    std::vector<std::string> trace;
    auto second = tracing(trace, "second");
    auto late = tracing(trace, "late");
    port->addEventListener(Block_IEventListener::create([&](const void*, const std::any&) {
        trace.push_back("first");
        port->removeEventListener(second);
        port->addEventListener(late);
    }));
    port->addEventListener(second);
    port->fireEvent(&owner);
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "second"}));
    trace.clear();
    port->fireEvent(&owner);
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "late"}));
}

TEST(EventPortTest, AListenerMayFireTheSamePortWithoutBlocking) {
    Owner owner;
    auto port = EventPort::create(&owner);
    int depth = 0, calls = 0;
    port->addEventListener(Block_IEventListener::create([&](const void*, const std::any&) {
        ++calls;
        if (depth++ < 3) port->fireEvent(&owner);
    }));
    port->fireEvent(&owner);
    EXPECT_EQ(calls, 4);
}

TEST(EventPortTest, RemoveAllListenerEmptiesThePort) {
    Owner owner;
    auto port = EventPort::create(&owner);
    std::vector<std::string> trace;
    port->addEventListener(tracing(trace, "a"));
    port->addEventListener(tracing(trace, "b"));
    port->removeAllListener();
    port->fireEvent(&owner);
    EXPECT_TRUE(trace.empty());
}

TEST(EventPortTest, ThePortHoldsItsListenersAndNothingElseDoes) {
    Owner owner;
    auto port = EventPort::create(&owner);
    ko::ResourceHost host;
    std::weak_ptr<IEventListener> weak = port->bindEventListener(Block_IEventListener::create({}), &host);
    EXPECT_FALSE(weak.expired());
    port->removeAllListener();
    EXPECT_TRUE(weak.expired());  // the host's binding does not keep it
}

// --- Threads: four threads fire while others bind, remove and destroy hosts -------------------

// A host whose listeners reach it through a raw pointer: under AddressSanitizer any call after
// its destruction is reported; in every build the "gone" flag, raised once the destructor has
// returned, counts such a call.
struct StressHost {
    std::atomic<long> hits{0};
    std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
    ko::ResourceHost resources;  // declared last, so destroyed first
};

struct StressTarget {
    std::atomic<long> hits{0};
    void onEvent(const void*, const std::any&) { hits.fetch_add(1); }
};

std::shared_ptr<IEventListener> hostListener(StressHost* host, std::atomic<int>& lateCalls) {
    return Block_IEventListener::create([host, gone = host->gone, &lateCalls](const void*, const std::any&) {
        if (gone->load()) lateCalls.fetch_add(1);
        host->hits.fetch_add(1);
    });
}

void churn(const std::vector<std::shared_ptr<EventPort>>& ports, unsigned seed, int rounds,
           std::atomic<int>& lateCalls) {
    Owner localOwner;
    for (int round = 0; round < rounds; ++round) {
        seed = seed * 1103515245u + 12345u;
        auto host = std::make_unique<StressHost>();
        auto target = std::make_shared<StressTarget>();
        auto local = EventPort::create(&localOwner);
        for (const auto& port : ports) {
            port->bindEventListener(hostListener(host.get(), lateCalls), &host->resources);
            port->bindEventListener(
                std::make_shared<ko::Selector_IEventListener>(&StressTarget::onEvent, target),
                &host->resources);
            auto loose =
                port->addEventListener(Block_IEventListener::create([](const void*, const std::any&) {}));
            port->removeEventListener(loose);
        }
        local->bindEventListener(hostListener(host.get(), lateCalls), &host->resources);
        local->fireEvent(&localOwner);
        if (seed & 0x10000u) target.reset();  // a released target while its listener stays bound
        const auto gone = host->gone;
        if (seed & 0x20000u) local.reset();  // port before host, or host before port
        host.reset();
        gone->store(true);
        local.reset();
    }
}

TEST(EventPortStressTest, NoListenerRunsAfterItsHostIsGone) {
    Owner owner;
    const std::vector<std::shared_ptr<EventPort>> ports = {EventPort::create(&owner),
                                                           EventPort::create(&owner)};
    std::atomic<int> lateCalls{0};
    std::atomic<bool> stop{false};
    std::atomic<long> firings{0};

    std::vector<std::thread> firing;
    for (int i = 0; i < 4; ++i) {
        firing.emplace_back([&, i] {
            const auto data = std::any(nlohmann::ordered_json{{"thread", i}});
            while (!stop.load()) {
                for (const auto& port : ports) EventPort::fireEvent(port, &owner, data);
                firings.fetch_add(1);
            }
        });
    }
    std::vector<std::thread> churning;
    for (unsigned i = 0; i < 2; ++i) churning.emplace_back([&, i] { churn(ports, 7u + i, 1500, lateCalls); });
    for (auto& t : churning) t.join();
    stop.store(true);
    for (auto& t : firing) t.join();

    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_GT(firings.load(), 0);
    // Every host was destroyed, so every binding ended and the ports are empty again.
    for (const auto& port : ports) EXPECT_TRUE(port->listeners().empty());
}

}  // namespace
