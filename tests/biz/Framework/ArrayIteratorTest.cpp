#include "Biz/Framework/ArrayIterator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using ko::ArrayIterator;

std::vector<std::string> walk(ArrayIterator<std::string>& iterator) {
    std::vector<std::string> seen;
    while (const std::string* element = iterator.nextObject()) seen.push_back(*element);
    return seen;
}

TEST(ArrayIteratorTest, WalksOnceAroundFromAfterTheStart) {
    const std::vector<std::string> array = {"e0", "e1", "e2"};
    struct Case {
        std::uint64_t start;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {0, {"e1", "e2", "e0"}},
        {1, {"e2", "e0", "e1"}},
        {2, {"e0", "e1", "e2"}},
        {5, {"e0", "e1", "e2"}},                                          // indexes taken modulo the count
        {std::numeric_limits<std::uint64_t>::max(), {"e1", "e2", "e0"}},  // 2^64-1 = 0 modulo 3
    };
    for (const auto& c : cases) {
        auto iterator = ArrayIterator<std::string>::iteratorWithArray(array, c.start);
        EXPECT_EQ(walk(*iterator), c.expected) << "start " << c.start;
    }
}

TEST(ArrayIteratorTest, AfterTheWalkEveryCallAnswersNothingAndTheIndexKeepsCounting) {
    ArrayIterator<int> iterator({7, 8, 9}, 1);
    for (int i = 0; i < 3; ++i) ASSERT_NE(iterator.nextObject(), nullptr);
    EXPECT_EQ(iterator.currentIndex(), 4u);
    EXPECT_EQ(iterator.nextObject(), nullptr);
    EXPECT_EQ(iterator.nextObject(), nullptr);
    EXPECT_EQ(iterator.currentIndex(), 6u);
    EXPECT_EQ(iterator.startIndex(), 1u);
}

TEST(ArrayIteratorTest, EmptyArrayYieldsNothingAtOnce) {
    ArrayIterator<int> iterator({}, 0);
    EXPECT_EQ(iterator.nextObject(), nullptr);
    EXPECT_EQ(iterator.currentIndex(), 0u);
}

TEST(ArrayIteratorTest, SingleElementIsYieldedOnce) {
    ArrayIterator<int> iterator({42}, 0);
    const int* only = iterator.nextObject();
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(*only, 42);
    EXPECT_EQ(iterator.nextObject(), nullptr);
}

}  // namespace
