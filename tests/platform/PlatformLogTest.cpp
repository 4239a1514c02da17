#include "platform/PlatformLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ko::PlatformLog;

TEST(PlatformLogTest, SinkReceivesLinesAtOrAboveTheMinimumLevel) {
    std::vector<std::string> lines;
    PlatformLog::setSink([&](int level, std::string_view tag, std::string_view message) {
        lines.push_back(std::to_string(level) + "|" + std::string(tag) + "|" + std::string(message));
    });
    PlatformLog::setMinimumLevel(PlatformLog::kWarning);
    PlatformLog::info("Queue", "dropped");
    PlatformLog::warning("Queue", "kept");
    PlatformLog::error("Queue", "also kept");
    PlatformLog::setSink({});
    EXPECT_EQ(lines, (std::vector<std::string>{"2|Queue|kept", "3|Queue|also kept"}));
}

TEST(PlatformLogTest, ASinkMayLogAgainWithoutDeadlock) {
    int depth = 0;
    PlatformLog::setSink([&](int, std::string_view, std::string_view) {
        if (++depth == 1) PlatformLog::error("inner", "again");
    });
    PlatformLog::error("outer", "first");
    PlatformLog::setSink({});
    EXPECT_EQ(depth, 2);
}

}  // namespace
