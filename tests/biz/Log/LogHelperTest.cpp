#include "Biz/Log/LogHelper.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ko::Error;
using ko::Exception;
using ko::LogHelper;

TEST(LogHelperTest, DescribesEachExceptionOfTheChainInOrder) {
    const Exception root("RootException", "disk gone", {{"path", "/tmp/a"}}, Error("Store", 5, "no space"));
    const Exception middle("SaveException", "save failed", nullptr, root.rawError(), root);
    const Exception top("BlockOperationException", "in block", {{"additionalDetail", "d"}}, middle.rawError(),
                        middle);

    EXPECT_EQ(
        LogHelper::describeException(top, false),
        "ko::Exception: BlockOperationException\nReason: in block\n"
        "UserInfo:{\"additionalDetail\":\"d\",\"RAW_ERROR\":\"Store(5): no space\","
        "\"INNER_EXCEPTION\":\"SaveException: save failed\"}"
        "\n===Caused By===\n"
        "ko::Exception: SaveException\nReason: save failed\n"
        "UserInfo:{\"RAW_ERROR\":\"Store(5): no space\",\"INNER_EXCEPTION\":\"RootException: disk gone\"}"
        "\n===Caused By===\n"
        "ko::Exception: RootException\nReason: disk gone\n"
        "UserInfo:{\"path\":\"/tmp/a\",\"RAW_ERROR\":\"Store(5): no space\"}");
}

TEST(LogHelperTest, StacksFollowEachExceptionWhenAskedFor) {
    const Exception inner("Inner", "a");
    const Exception outer("Outer", "b", nullptr, {}, inner);
    const std::string text = LogHelper::describeException(outer, true);
    const auto first = text.find("\nCall Stack:\n");
    const auto separator = text.find("\n===Caused By===\n");
    const auto second = text.find("\nCall Stack:\n", separator);
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, separator);
    EXPECT_NE(second, std::string::npos);
    EXPECT_NE(text.find(outer.callStackText()), std::string::npos);
}

TEST(LogHelperTest, LogExceptionWritesOneErrorLineAndNothingForNone) {
    kotest::LogCapture capture;
    LogHelper::logException(nullptr);
    EXPECT_TRUE(capture.lines().empty());

    const Exception e("X", "y");
    LogHelper::logException(e);
    LogHelper::logException(&e, LogHelper::kWarning, false);
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LogHelper::kError);
    EXPECT_NE(lines[0].message.find("\nCall Stack:\n"), std::string::npos);
    EXPECT_EQ(lines[1].level, LogHelper::kWarning);
    EXPECT_EQ(lines[1].message, "ko::Exception: X\nReason: y\nUserInfo:(null)");
}

TEST(LogHelperTest, LogErrorAndPlainLines) {
    kotest::LogCapture capture;
    LogHelper::logError(Error("Server", -100, "timed out"));
    LogHelper::logWithLevel(LogHelper::kInfo, "sendMessages:88", "queued 3");
    LogHelper::log("plain");
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].message, "Error code -100: Domain: Server Description: timed out");
    EXPECT_EQ(lines[1].level, 1);
    EXPECT_EQ(lines[1].tag, "sendMessages:88");
    EXPECT_EQ(lines[1].message, "queued 3");
    EXPECT_EQ(lines[2].level, 0);
    EXPECT_EQ(lines[2].message, "plain");
}

}  // namespace
