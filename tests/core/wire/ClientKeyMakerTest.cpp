// The client key pairs made ahead of need: one is made before anyone asks,
// the next right after each take, none is handed out twice, and a failed
// making does not stop the next.
#include "wire/ClientKeyMaker.h"

#include "support/Waiters.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <atomic>
#include <set>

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

TEST(ClientKeyMakerTest, MakesOneAheadAndTheNextRightAfterEachTake) {
    CountingKeys keys;
    kotest::CountDown first(1);
    keys.arrivals = &first;
    ClientKeyMaker maker([&] { return keys.make(); });
    ASSERT_TRUE(first.waitFor());  // nobody asked yet
    EXPECT_TRUE(maker.ready());
    EXPECT_EQ(maker.madeCount(), 1u);

    kotest::CountDown second(1);
    keys.arrivals = &second;
    IMRSA::Pkey taken = maker.take();
    EXPECT_NE(taken, nullptr);
    ASSERT_TRUE(second.waitFor());  // made without a second take
    EXPECT_EQ(maker.madeCount(), 2u);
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

TEST(ClientKeyMakerTest, AFailedMakingIsReportedOnceAndTheNextSucceeds) {
    CountingKeys keys;
    keys.failAt = 0;
    ClientKeyMaker maker([&] { return keys.make(); });
    EXPECT_EQ(maker.take(), nullptr);
    EXPECT_NE(maker.take(), nullptr);
}

}  // namespace
