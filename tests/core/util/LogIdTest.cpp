// The log id's layout and sequence. Tests of the process-wide functions rely
// on each test running in a process of its own (as CTest runs them): they
// expect the generator untouched when they start.
#include "LogId.h"

#include "util/LogIdGenerator.h"

#include <gtest/gtest.h>

#include <bitset>
#include <climits>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using kocore::LogIdGenerator;
namespace logid = kocore::logid;

unsigned clientTypeOf(uint64_t id) {
    return static_cast<unsigned>((id >> 20) & 15);
}
unsigned sequenceOf(uint64_t id) {
    return static_cast<unsigned>((id >> 4) & 0xFFFF);
}
unsigned randomOf(uint64_t id) {
    return static_cast<unsigned>(id & 15);
}

TEST(LogIdTest, ProcessIdsCarryClientTypeTwoUntilSetThenTheSetType) {
    const auto first = static_cast<uint64_t>(logid::next_logid());
    EXPECT_EQ(clientTypeOf(first), 2u);
    EXPECT_EQ(first >> 24, 0u);  // nothing above the client type while no base is set

    logid::set_LogIdClientType(kocore::LICT_DESKTOP);
    const auto second = static_cast<uint64_t>(logid::next_logid());
    EXPECT_EQ(clientTypeOf(second), 3u);
    EXPECT_EQ(sequenceOf(second), (sequenceOf(first) + 1) & 0xFFFF);
}

TEST(LogIdTest, ProcessIdsLowBitsVary) {
    std::set<unsigned> seen;
    for (int i = 0; i < 256; ++i) seen.insert(randomOf(static_cast<uint64_t>(logid::next_logid())));
    // 256 draws of 16 values all alike would mean the random field is constant.
    EXPECT_GT(seen.size(), 1u);
}

TEST(LogIdTest, ProcessSequenceCoversEverySixteenBitValueThenRepeats) {
    std::bitset<65536> seen;
    const auto first = static_cast<uint64_t>(logid::next_logid());
    seen.set(sequenceOf(first));
    for (int i = 1; i < 65536; ++i) {
        const unsigned seq = sequenceOf(static_cast<uint64_t>(logid::next_logid()));
        ASSERT_FALSE(seen.test(seq)) << "sequence " << seq << " repeated after " << i << " ids";
        seen.set(seq);
    }
    EXPECT_EQ(sequenceOf(static_cast<uint64_t>(logid::next_logid())), sequenceOf(first));
}

TEST(LogIdTest, GeneratorLayoutTable) {
    struct Case {
        const char* what;
        uint64_t base;
        int32_t clientType;
        uint32_t random;
        unsigned skip;  // ids drawn before the one checked
        uint64_t expected;
    };
    const uint64_t kTop48 = (uint64_t{1} << 48) - 1;
    const Case cases[] = {
        {"default type, first id", 0, kocore::LICT_DEFAULT, 0, 0, 0x200000},
        {"random keeps its low 4 bits only", 0, 3, 0xFFFFFFF7, 0, 0x300007},
        {"client type masked to 4 bits", 0, 0x13, 1, 0, 0x300001},
        {"sequence shifted by 4", 0, 3, 2, 5, 0x300052},
        {"base added: carry out of the random field", 0xF, 3, 1, 0, 0x300010},
        {"base added: overlaps the sequence field", 0x10, 3, 0, 1, 0x300020},
        {"base added: overlaps the client type", 0x100000, 3, 0, 0, 0x400000},
        {"sum cut to 48 bits", kTop48, 3, 1, 0, 0x300000},
        {"base bits above 48 dropped", (uint64_t{1} << 50) | 0x40, 0, 0, 0, 0x40},
        {"negative base subtracts", static_cast<uint64_t>(-1LL), 3, 0, 0, 0x2FFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogIdGenerator generator([&] { return c.random; });
        generator.setBase(c.base);
        generator.setClientType(c.clientType);
        for (unsigned i = 0; i < c.skip; ++i) generator.next();
        EXPECT_EQ(generator.next(), c.expected);
    }
}

TEST(LogIdTest, GeneratorSequenceWrapsAfter65536Ids) {
    LogIdGenerator generator([] { return 0u; });
    uint64_t last = 0;
    for (int i = 0; i < 65536; ++i) last = generator.next();
    EXPECT_EQ(sequenceOf(last), 0xFFFFu);
    EXPECT_EQ(generator.next(), 0x200000u);  // sequence 0 again
}

TEST(LogIdTest, IdsFromManyThreadsNeverShareASequenceValue) {
    LogIdGenerator generator;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 65536 / kThreads;
    std::vector<std::vector<uint64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ids[t].reserve(kPerThread);
            for (int i = 0; i < kPerThread; ++i) ids[t].push_back(generator.next());
        });
    }
    for (auto& thread : threads) thread.join();

    auto seen = std::make_unique<std::bitset<65536>>();
    for (const auto& perThread : ids) {
        for (uint64_t id : perThread) {
            ASSERT_FALSE(seen->test(sequenceOf(id))) << "duplicate sequence " << sequenceOf(id);
            seen->set(sequenceOf(id));
            EXPECT_EQ(clientTypeOf(id), 2u);
        }
    }
    EXPECT_TRUE(seen->all());
}

TEST(LogIdTest, GeneratedIdsAreNeverGlobalAndFitIn48Bits) {
    LogIdGenerator generator([] { return 15u; });
    generator.setBase(static_cast<uint64_t>(LLONG_MIN) | 0xFFFFFFFFFFFFull);
    generator.setClientType(15);
    for (int i = 0; i < 1000; ++i) {
        const uint64_t id = generator.next();
        ASSERT_LT(id, uint64_t{1} << 48);
        ASSERT_FALSE(logid::is_global(static_cast<long long>(id)));
    }
}

TEST(LogIdTest, IsGlobalReadsBit63) {
    EXPECT_TRUE(logid::is_global(LLONG_MIN));
    EXPECT_TRUE(logid::is_global(-1));
    EXPECT_FALSE(logid::is_global(LLONG_MAX));
    EXPECT_FALSE(logid::is_global(0));
}

TEST(LogIdTest, TextFormIsUnsignedDecimalInBrackets) {
    EXPECT_EQ(logid::to_string(0), "[0]");
    EXPECT_EQ(logid::to_string(0x300015), "[3145749]");
    EXPECT_EQ(logid::to_string(LLONG_MIN), "[9223372036854775808]");
    EXPECT_EQ(logid::to_string(-1), "[18446744073709551615]");
}

}  // namespace
