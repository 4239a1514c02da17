#include "util/CPYString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

using kocore::CPYString;

std::string contents(const CPYString& b) {
    return std::string(b.data(), b.length());
}

bool tailIsZero(const CPYString& b) {
    for (uint32_t i = b.length(); i < b.capacity(); ++i)
        if (b.data()[i] != 0) return false;
    return true;
}

std::string pattern(std::size_t n, char seed = 'a') {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i % 26);
    return s;
}

TEST(CPYStringTest, NewBufferIsZeroedAndEmpty) {
    CPYString b(2048);
    EXPECT_EQ(b.length(), 0u);
    EXPECT_EQ(b.capacity(), 2048u);
    EXPECT_TRUE(tailIsZero(b));
}

TEST(CPYStringTest, AppendGrowthTable) {
    struct Case {
        const char* what;
        int initial;
        std::size_t before;  // bytes appended first
        std::size_t count;   // the append checked
        uint32_t capacity;   // capacity afterwards
    };
    const Case cases[] = {
        {"2047 bytes fit in 2048", 2048, 0, 2047, 2048},
        {"the 2048th byte grows to 3072", 2048, 2047, 1, 3072},
        {"5000 into a new 2048 grows to 7168", 2048, 0, 5000, 7168},
        {"filling every byte is not allowed", 2048, 0, 2048, 5120},
        {"growth from a capacity not a multiple of 1024", 100, 99, 1, 1024},
        {"large append", 2048, 10, 1 << 20, (2048 + (1 << 20) + 1024) / 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPYString b(c.initial);
        const std::string first = pattern(c.before, 'a');
        const std::string second = pattern(c.count, 'A');
        ASSERT_EQ(b.SaveInfo(first.data(), static_cast<int>(first.size())), 0);
        ASSERT_EQ(b.SaveInfo(second.data(), static_cast<int>(second.size())), 0);
        EXPECT_EQ(b.capacity(), c.capacity);
        EXPECT_EQ(contents(b), first + second);
        EXPECT_LT(b.length(), b.capacity());
        if (b.capacity() != static_cast<uint32_t>(c.initial)) {
            EXPECT_TRUE(tailIsZero(b));
        }
    }
}

TEST(CPYStringTest, RemoveTable) {
    struct Case {
        unsigned remove;
        std::string left;
    };
    const std::string fifteen = "0123456789abcde";
    const Case cases[] = {
        {0, fifteen}, {1, "123456789abcde"}, {10, "abcde"}, {14, "e"}, {15, ""}, {16, ""}, {~0u, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remove);
        CPYString b(2048);
        ASSERT_EQ(b.SaveInfo(fifteen.data(), 15), 0);
        EXPECT_EQ(b.Remove(c.remove), 0);
        EXPECT_EQ(contents(b), c.left);
        EXPECT_EQ(b.capacity(), 2048u);
    }
}

TEST(CPYStringTest, ExtendGrowsOnlyWhenTheRequestDoesNotFit) {
    CPYString b(2048);
    const std::string full = pattern(2047);
    ASSERT_EQ(b.SaveInfo(full.data(), 2047), 0);

    EXPECT_EQ(b.Extend(0), 0);
    EXPECT_EQ(b.capacity(), 2048u);

    EXPECT_EQ(b.Extend(1), 0);
    EXPECT_EQ(b.capacity(), 3072u);
    EXPECT_EQ(contents(b), full);
    EXPECT_TRUE(tailIsZero(b));

    EXPECT_EQ(b.Extend(1024), 0);  // 2047 + 1024 < 3072: fits
    EXPECT_EQ(b.capacity(), 3072u);
    EXPECT_EQ(b.Extend(1025), 0);  // 3072 + 1025 + 1024 rounded down
    EXPECT_EQ(b.capacity(), 5120u);
    EXPECT_EQ(contents(b), full);
}

TEST(CPYStringTest, ClearZeroesTheWholeArray) {
    CPYString b(16);
    const std::string text = pattern(40);
    ASSERT_EQ(b.SaveInfo(text.data(), 40), 0);
    ASSERT_EQ(b.Remove(30), 0);  // leaves stale bytes past the length
    b.Clear();
    EXPECT_EQ(b.length(), 0u);
    EXPECT_TRUE(tailIsZero(b));
}

TEST(CPYStringTest, RefusedRequestsChangeNothing) {
    CPYString b(2048);
    ASSERT_EQ(b.SaveInfo("keep", 4), 0);
    const uint32_t max = std::numeric_limits<uint32_t>::max();

    EXPECT_NE(b.SaveInfo("x", -1), 0);
    EXPECT_NE(b.SaveInfo(nullptr, 5), 0);
    // Sizes whose growth would wrap the 32-bit capacity.
    EXPECT_NE(b.Extend(max), 0);
    EXPECT_NE(b.Extend(max - 2048), 0);
    EXPECT_NE(b.Extend(max - 3071), 0);

    EXPECT_EQ(contents(b), "keep");
    EXPECT_EQ(b.capacity(), 2048u);
    // Still usable afterwards.
    EXPECT_EQ(b.SaveInfo(nullptr, 0), 0);
    EXPECT_EQ(b.SaveInfo("!", 1), 0);
    EXPECT_EQ(contents(b), "keep!");
}

TEST(CPYStringTest, NonPositiveSizeStillHoldsTheInvariant) {
    for (int size : {0, -5}) {
        CPYString b(size);
        EXPECT_LT(b.length(), b.capacity());
        ASSERT_EQ(b.SaveInfo("abc", 3), 0);
        EXPECT_EQ(contents(b), "abc");
        EXPECT_EQ(b.capacity(), 1024u);
    }
}

// A stream of appends and front removals, as the link's receive loop makes
// them, against a std::string model. Removal moves the rest byte by byte, so
// the stream is shorter under ThreadSanitizer, which instruments every byte.
#if defined(__SANITIZE_THREAD__)
constexpr int kRandomStreamSteps = 1500;
#else
constexpr int kRandomStreamSteps = 5000;
#endif
TEST(CPYStringTest, MatchesAStringModelOverARandomStream) {
    std::mt19937 rng(7);
    CPYString b(2048);
    std::string model;
    for (int step = 0; step < kRandomStreamSteps; ++step) {
        if (rng() % 3 != 0) {
            const std::string chunk = pattern(rng() % 1500, static_cast<char>('a' + step % 20));
            ASSERT_EQ(b.SaveInfo(chunk.data(), static_cast<int>(chunk.size())), 0);
            model += chunk;
        } else {
            const unsigned n = rng() % 2000;
            ASSERT_EQ(b.Remove(n), 0);
            model.erase(0, n);
        }
        ASSERT_LT(b.length(), b.capacity());
        ASSERT_EQ(contents(b), model) << "step " << step;
    }
}

}  // namespace
