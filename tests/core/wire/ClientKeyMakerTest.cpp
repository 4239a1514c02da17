// The client key pairs made ahead of need: one is made before anyone asks,
// the next right after each take, none is handed out twice, and a failed
// making does not stop the next.
#include "wire/ClientKeyMaker.h"

#include "support/Waiters.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace {

using kocore::ClientKeyMaker;
using kocore::IMRSA;

// Distinct empty key objects, counted; making number `failAt` fails.
struct CountingKeys {
    std::atomic<int> made{0};
    int failAt = -1;
    kotest::CountDown* arrivals = nullptr;
    IMRSA::Pkey make() {
        const int n = made.fetch_add(1);
        IMRSA::Pkey key(n == failAt ? nullptr : EVP_PKEY_new());
        if (arrivals) arrivals->arrive();
        return key;
    }
};

// The maker stores a key just after its making returns: waits for the store.
bool waitUntilMade(const ClientKeyMaker& maker, uint64_t count) {
    const auto end = std::chrono::steady_clock::now() + kotest::kGenerousTimeout;
    while (maker.madeCount() < count)
        if (std::chrono::steady_clock::now() > end)
            return false;
        else
            std::this_thread::yield();
    return true;
}

TEST(ClientKeyMakerTest, MakesOneAheadAndTheNextRightAfterEachTake) {
    CountingKeys keys;
    kotest::CountDown first(1);
    keys.arrivals = &first;
    ClientKeyMaker maker([&] { return keys.make(); });
    ASSERT_TRUE(first.waitFor());  // nobody asked yet
    ASSERT_TRUE(waitUntilMade(maker, 1));
    EXPECT_TRUE(maker.ready());
    EXPECT_EQ(maker.madeCount(), 1u);

    kotest::CountDown second(1);
    keys.arrivals = &second;
    IMRSA::Pkey taken = maker.take();
    EXPECT_NE(taken, nullptr);
    ASSERT_TRUE(second.waitFor());  // made without a second take
    ASSERT_TRUE(waitUntilMade(maker, 2));
    EXPECT_EQ(maker.madeOnDemandCount(), 0u);
}

TEST(ClientKeyMakerTest, NoKeyIsHandedOutTwice) {
    ClientKeyMaker maker;
    std::set<EVP_PKEY*> seen;
    std::vector<IMRSA::Pkey> held;  // kept alive, so an address cannot come back
    for (int i = 0; i < 4; ++i) {
        IMRSA::Pkey key = maker.take();  // back to back: each waits for its making
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(EVP_PKEY_get_bits(key.get()), IMRSA::kClientKeyBits);
        EXPECT_TRUE(seen.insert(key.get()).second);
        held.push_back(std::move(key));
    }
}

TEST(ClientKeyMakerTest, ATakeWithNothingReadyGetsTheKeyInTheMaking) {
    CountingKeys keys;
    kotest::Gate release;
    kotest::CountDown started(1);
    std::atomic<bool> firstCall{true};
    // The thread's first making blocks until released.
    ClientKeyMaker maker([&] {
        if (firstCall.exchange(false)) {
            started.arrive();
            release.wait();
        }
        return keys.make();
    });
    ASSERT_TRUE(started.waitFor());
    std::thread opener([&] { release.open(); });
    EXPECT_NE(maker.take(), nullptr);
    opener.join();
    EXPECT_EQ(maker.madeOnDemandCount(), 0u);  // nothing was made twice
}

TEST(ClientKeyMakerTest, AFailedMakingOnTheThreadIsMadeGoodOnTheCallersThread) {
    CountingKeys keys;
    keys.failAt = 0;
    kotest::CountDown first(1);
    keys.arrivals = &first;
    ClientKeyMaker maker([&] { return keys.make(); });
    ASSERT_TRUE(first.waitFor());
    ASSERT_TRUE(waitUntilMade(maker, 1));
    EXPECT_FALSE(maker.ready());
    keys.arrivals = nullptr;
    EXPECT_NE(maker.take(), nullptr);
    EXPECT_EQ(maker.madeOnDemandCount(), 1u);
}

}  // namespace
