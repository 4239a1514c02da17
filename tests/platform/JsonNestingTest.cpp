#include "platform/JsonNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonNestingTest, ReportsTheLineWhereTheLimitIsPassed) {
    struct Case {
        std::string text;
        std::size_t limit;
        unsigned long line;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"{}", 1, 0},
        {"{}", 0, 1},
        {"[[1],[2]]", 2, 0},  // siblings do not add up
        {"[\n[\n[1]]]", 2, 3},
        {"{\"a\":\"[[[[\"}", 1, 0},     // brackets inside strings do not count
        {"{\"a\":\"\\\"[[[\"}", 1, 0},  // nor after an escaped quote
        {"]]]]{}", 1, 0},               // stray closers do not go negative
        {std::string(300, '['), 256, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(ko::jsonNestingViolationLine(c.text, c.limit), c.line) << c.text;
}

}  // namespace
