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

TEST(PlatformLogTest, TheTapSeesEveryLevelAndIsSeparateFromTheSink) {
    std::vector<std::string> tapped;
    int sunk = 0;
    PlatformLog::setSink([&](int, std::string_view, std::string_view) { ++sunk; });
    EXPECT_FALSE(PlatformLog::hasTap());
    PlatformLog::tap(1, "t", "unseen");
    PlatformLog::setTap([&](int level, std::string_view tag, std::string_view message) {
        tapped.push_back(std::to_string(level) + "|" + std::string(tag) + "|" + std::string(message));
    });
    EXPECT_TRUE(PlatformLog::hasTap());
    PlatformLog::tap(0, "Chat", "debug text");  // the tap has no minimum level
    PlatformLog::setTap({});
    PlatformLog::tap(3, "Chat", "after removal");
    PlatformLog::setSink({});
    EXPECT_FALSE(PlatformLog::hasTap());
    EXPECT_EQ(tapped, (std::vector<std::string>{"0|Chat|debug text"}));
    EXPECT_EQ(sunk, 0);
}

}  // namespace
