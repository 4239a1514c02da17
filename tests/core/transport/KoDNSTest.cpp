#include "transport/KoDNS.h"

#include "transport/Util.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netdb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kocore::KoDNS;
using ::testing::AnyOf;
using ::testing::ElementsAre;

// Long enough that a lookup which waits would visibly hang; lookups that must
// not wait are checked to return well within it.
constexpr int kLongWaitMs = 30000;
constexpr auto kAtOnce = std::chrono::seconds(5);
// For lookups that are meant to time out.
constexpr int kShortWaitMs = 20;

// A name service the test answers by hand, or at once from `answer`.
class FakeResolver {
public:
    struct Answer {
        std::error_code error;
        std::vector<std::string> addresses;
    };
    // Called for every lookup; returns true and fills the answer to answer at once.
    std::function<bool(const std::string& host, Answer&)> immediate;

    KoDNS::Resolver resolver() {
        return [this](boost::asio::io_context&, const std::string& host, KoDNS::ResolveDone done) {
            Answer answer;
            const bool now = immediate && immediate(host, answer);
            {
                std::lock_guard lock(m_mutex);
                m_hosts.push_back(host);
                m_pending.push_back(now ? nullptr : done);
            }
            m_changed.notify_all();
            if (now) done(answer.error, answer.addresses);
        };
    }

    bool waitForCalls(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_hosts.size() >= count; });
    }
    std::vector<std::string> hosts() {
        std::lock_guard lock(m_mutex);
        return m_hosts;
    }
    // Completes lookup `index` (0-based, in call order).
    void complete(std::size_t index, const Answer& answer) {
        KoDNS::ResolveDone done;
        {
            std::lock_guard lock(m_mutex);
            done = std::move(m_pending.at(index));
        }
        ASSERT_TRUE(done) << "lookup " << index << " was already answered";
        done(answer.error, answer.addresses);
    }
    void dropPending() {
        std::lock_guard lock(m_mutex);
        m_pending.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_hosts;
    std::vector<KoDNS::ResolveDone> m_pending;
};

// Polls `done` until it holds, for at most 10 s: for effects of the KoDNS
// thread that nothing else signals.
template <class Predicate>
bool waitUntil(Predicate done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

class KoDNSTest : public ::testing::Test {
protected:
    void SetUp() override {
        dns = std::make_shared<KoDNS>(fake.resolver());
        ASSERT_EQ(dns->init(), 0);
    }
    void TearDown() override {
        if (dns) dns->deInit();
        fake.dropPending();
    }

    // getIp, failing the test when it took more than kAtOnce.
    std::string getIpAtOnce(const std::string& network, const std::string& host, int kind) {
        const auto start = std::chrono::steady_clock::now();
        std::string address = dns->getIp(network, host, kind, kLongWaitMs);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce) << host << " waited";
        return address;
    }

    // Waits until the KoDNS thread has stored an address for the kind.
    bool waitForCachedAddress(const std::string& network, int kind, const std::string& expected) {
        return waitUntil([&] {
            auto entry = dns->cacheEntry(network);
            return entry && entry->forKind(kind).address == expected;
        });
    }

    FakeResolver fake;
    std::shared_ptr<KoDNS> dns;
};

TEST(KoDNSUtilTest, AddressLiterals) {
    struct Case {
        const char* text;
        bool v4, v6;
    };
    const Case cases[] = {
        {"10.1.2.3", true, false},        {"255.255.255.255", true, false},
        {"1.2.3", false, false},          {"1.2.3.4.5", false, false},
        {"256.1.1.1", false, false},      {"::1", false, true},
        {"2001:db8::1", false, true},     {"fe80::1%eth0", false, true},
        {"fe80::1%2", false, true},       {"fe80::1%", false, false},
        {"fe80::1%a b", false, false},    {"2001:db8::1::2", false, false},
        {"im.example.com", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(kocore::Util::isAddressV4(c.text), c.v4);
        EXPECT_EQ(kocore::Util::isAddressV6(c.text), c.v6);
    }
}

TEST(KoDNSFilterTest, RejectsPrivateAndNameServerAddressesOnly) {
    struct Case {
        const char* text;
        bool filtered;
    };
    const Case cases[] = {
        {"192.168.1.1", true},
        {"192.168.0.0", true},
        {"192.168.255.255", true},
        {"192.169.0.1", false},
        {"10.192.168.4", false},
        {"1.192.168.0", false},
        {"8.8.8.8", true},
        {"118.8.8.8", false},
        {"8.8.8.88", false},
        {"114.114.114.114", true},
        {"114.114.114.115", false},
        {"1.2.3.4", false},
        {"::ffff:192.168.1.1", true},
        {"::ffff:8.8.8.8", true},
        {"::ffff:10.1.2.3", false},
        {"2001:db8::1", false},
        {"", true},
        {"not-an-address", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KoDNS::isFilteredAddress(c.text), c.filtered);
    }
}

TEST_F(KoDNSTest, LiteralsComeBackUnchangedWithoutALookup) {
    for (const char* literal : {"10.1.2.3", "2001:db8::1", "fe80::1%eth0"}) {
        for (int kind : {3, 4, 5}) {
            EXPECT_EQ(getIpAtOnce("wifi", literal, kind), literal);
        }
    }
    EXPECT_TRUE(fake.hosts().empty());
    EXPECT_FALSE(dns->cacheEntry("wifi").has_value());
}

TEST_F(KoDNSTest, KindsOtherThanTheTwoHostNames) {
    struct Case {
        int kind;
        const char* expected;
    };
    const Case cases[] = {{2, "im.example.com"},
                          {6, "im.example.com"},
                          {7, "im.example.com"},
                          {5, ""},
                          {1, ""},
                          {0, ""},
                          {9, ""},
                          {-1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(getIpAtOnce("wifi", "im.example.com", c.kind), c.expected);
    }
    EXPECT_TRUE(fake.hosts().empty());
}

TEST_F(KoDNSTest, AnswerSkipsFilteredAddresses) {
    struct Case {
        std::vector<std::string> answer;
        const char* expected;
    };
    const Case cases[] = {
        {{"192.168.1.1", "1.2.3.4"}, "1.2.3.4"},
        {{"8.8.8.8", "114.114.114.114", "2001:db8::5"}, "2001:db8::5"},
        {{"10.192.168.4"}, "10.192.168.4"},
        {{"118.8.8.8", "5.6.7.8"}, "118.8.8.8"},
    };
    int network = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        fake.immediate = [&](const std::string&, FakeResolver::Answer& answer) {
            answer.addresses = c.answer;
            return true;
        };
        EXPECT_EQ(getIpAtOnce("net" + std::to_string(network++), "im.example.com", 3), c.expected);
    }
}

TEST_F(KoDNSTest, OnlyFilteredAnswerWakesTheWaiterWithNothing) {
    fake.immediate = [](const std::string&, FakeResolver::Answer& answer) {
        answer.addresses = {"8.8.8.8"};
        return true;
    };
    EXPECT_EQ(getIpAtOnce("wifi", "im.example.com", 3), "");
    const auto entry = dns->cacheEntry("wifi");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->main.address, "");
    EXPECT_FALSE(entry->main.noWait);
    EXPECT_TRUE(entry->main.firstFailure);
}

TEST_F(KoDNSTest, AfterOneTimeOutLaterLookupsDoNotWait) {
    EXPECT_EQ(dns->getIp("wifi", "im.example.com", 3, kShortWaitMs), "");
    auto entry = dns->cacheEntry("wifi");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->main.noWait);
    EXPECT_FALSE(entry->main.firstFailure);
    EXPECT_FALSE(entry->second.noWait);  // the other host kind still waits

    EXPECT_EQ(getIpAtOnce("wifi", "im.example.com", 3), "");
    ASSERT_TRUE(fake.waitForCalls(2));  // every lookup refreshes the cache

    // A late answer fills the cache for the next lookup.
    fake.complete(1, {{}, {"5.6.7.8"}});
    ASSERT_TRUE(waitForCachedAddress("wifi", 3, "5.6.7.8"));
    EXPECT_EQ(getIpAtOnce("wifi", "im.example.com", 3), "5.6.7.8");
}

TEST_F(KoDNSTest, FailedResolutionStopsLaterWaitsAndKeepsTheAddress) {
    fake.immediate = [](const std::string&, FakeResolver::Answer& answer) {
        answer.addresses = {"1.1.1.1"};
        return true;
    };
    EXPECT_EQ(getIpAtOnce("wifi", "p1.example.com", 4), "1.1.1.1");
    fake.immediate = [](const std::string&, FakeResolver::Answer& answer) {
        answer.error = std::make_error_code(std::errc::host_unreachable);
        return true;
    };
    EXPECT_EQ(getIpAtOnce("wifi", "p1.example.com", 4), "1.1.1.1");
    ASSERT_TRUE(waitUntil([&] { return dns->cacheEntry("wifi")->second.noWait; }));
    EXPECT_EQ(dns->cacheEntry("wifi")->second.address, "1.1.1.1");
    // On a fresh network the failure ends the first wait.
    EXPECT_EQ(getIpAtOnce("lte", "p1.example.com", 4), "");
    const auto entry = dns->cacheEntry("lte");
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->second.noWait);
    EXPECT_FALSE(entry->second.firstFailure);
    EXPECT_FALSE(entry->main.noWait);
}

TEST_F(KoDNSTest, CacheIsKeptPerNetworkAndKind) {
    fake.immediate = [](const std::string& host, FakeResolver::Answer& answer) {
        answer.addresses = {host == "main.example.com" ? "3.3.3.3" : "4.4.4.4"};
        return true;
    };
    EXPECT_EQ(getIpAtOnce("wifi-a", "main.example.com", 3), "3.3.3.3");
    EXPECT_EQ(getIpAtOnce("wifi-a", "p1.example.com", 4), "4.4.4.4");

    fake.immediate = nullptr;  // from here on the name service never answers
    EXPECT_EQ(dns->getIp("wifi-b", "main.example.com", 3, kShortWaitMs), "");
    EXPECT_EQ(getIpAtOnce("wifi-a", "main.example.com", 3), "3.3.3.3");
    EXPECT_EQ(getIpAtOnce("wifi-a", "p1.example.com", 4), "4.4.4.4");
    EXPECT_EQ(getIpAtOnce("wifi-b", "main.example.com", 3), "");
    // A fresh network waits again on its first lookup.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dns->getIp("wifi-c", "main.example.com", 3, kShortWaitMs), "");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kShortWaitMs));
}

TEST_F(KoDNSTest, LateAnswerForAnotherKindDoesNotEndTheWait) {
    EXPECT_EQ(dns->getIp("wifi", "main.example.com", 3, kShortWaitMs), "");  // lookup 0 stays open

    std::atomic<bool> returned{false};
    std::string result;
    std::thread waiter([&] {
        result = dns->getIp("wifi", "p1.example.com", 4, kLongWaitMs);
        returned = true;
    });
    ASSERT_TRUE(fake.waitForCalls(2));
    fake.complete(0, {{}, {"3.3.3.3"}});
    ASSERT_TRUE(waitForCachedAddress("wifi", 3, "3.3.3.3"));
    EXPECT_FALSE(returned.load());  // kind 3 answered, the kind-4 caller still waits

    fake.complete(1, {{}, {"4.4.4.4"}});
    waiter.join();
    EXPECT_EQ(result, "4.4.4.4");
}

TEST_F(KoDNSTest, DeInitWakesAWaiter) {
    std::string result = "unset";
    const auto start = std::chrono::steady_clock::now();
    std::thread waiter([&] { result = dns->getIp("wifi", "im.example.com", 3, kLongWaitMs); });
    ASSERT_TRUE(fake.waitForCalls(1));
    dns->deInit();
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kAtOnce);
    EXPECT_EQ(result, "");
    EXPECT_TRUE(dns->isDeInit());
}

TEST_F(KoDNSTest, DeInitializedResolverStartsNoLookupAndTimesOut) {
    dns->deInit();
    dns->deInit();  // twice is harmless
    EXPECT_EQ(dns->getIp("wifi", "im.example.com", 3, kShortWaitMs), "");
    EXPECT_TRUE(fake.hosts().empty());
    // An answer to a lookup from before deInit is dropped.
    ASSERT_EQ(dns->init(), 0);
    EXPECT_EQ(dns->getIp("wifi", "im.example.com", 3, kShortWaitMs), "");
    dns->deInit();
    fake.complete(0, {{}, {"1.2.3.4"}});
    EXPECT_EQ(dns->cacheEntry("wifi")->main.address, "");
}

TEST_F(KoDNSTest, InitEmptiesTheCache) {
    fake.immediate = [](const std::string&, FakeResolver::Answer& answer) {
        answer.addresses = {"1.2.3.4"};
        return true;
    };
    EXPECT_EQ(getIpAtOnce("wifi", "im.example.com", 3), "1.2.3.4");
    ASSERT_EQ(dns->init(), 0);  // while running: stops, then starts again
    EXPECT_FALSE(dns->isDeInit());
    EXPECT_FALSE(dns->cacheEntry("wifi").has_value());
    EXPECT_EQ(getIpAtOnce("wifi", "im.example.com", 3), "1.2.3.4");
}

TEST(KoDNSLifetimeTest, PendingLookupKeepsItAliveUntilItsAnswerRuns) {
    boost::asio::io_context* context = nullptr;
    KoDNS::ResolveDone pending;
    // Released with the resolver function, the last thing its destructor does.
    auto destroyed = std::make_shared<std::promise<void>>();
    std::shared_ptr<void> sentinel(nullptr, [destroyed](void*) { destroyed->set_value(); });
    auto dns = std::make_shared<KoDNS>(
        [&, sentinel](boost::asio::io_context& service, const std::string&, KoDNS::ResolveDone done) {
            context = &service;
            pending = std::move(done);
        });
    ASSERT_EQ(dns->init(), 0);
    EXPECT_EQ(dns->getIp("wifi", "im.example.com", 3, kShortWaitMs), "");
    ASSERT_NE(context, nullptr);
    std::weak_ptr<KoDNS> weak = dns;
    dns.reset();
    ASSERT_FALSE(weak.expired());  // the open lookup holds it

    // Stall the KoDNS thread so that the answer's handler is the last owner
    // and the resolver is destroyed on its own thread.
    std::promise<void> gate;
    boost::asio::post(*context, [opened = gate.get_future().share()] { opened.wait(); });
    pending({}, {"1.2.3.4"});
    pending = nullptr;
    ASSERT_FALSE(weak.expired());
    sentinel.reset();
    gate.set_value();
    // Well under the 2 s a thread that waited for itself would stall.
    EXPECT_EQ(destroyed->get_future().wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_TRUE(weak.expired());
}

TEST(KoDNSE2E, ResolvesLocalhostThroughTheSystem) {
    addrinfo hints{};
    hints.ai_flags = AI_ADDRCONFIG;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* probe = nullptr;
    if (getaddrinfo("localhost", "80", &hints, &probe) != 0) GTEST_SKIP() << "no name service for localhost";
    freeaddrinfo(probe);

    auto dns = std::make_shared<KoDNS>();
    ASSERT_EQ(dns->init(), 0);
    EXPECT_THAT(dns->getIp("wifi", "localhost", 3, 10000), AnyOf("127.0.0.1", "::1"));
    dns->deInit();
}

}  // namespace
