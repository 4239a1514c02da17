#include "platform/Subprocess.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using ko::Subprocess;
using namespace std::chrono_literals;

TEST(SubprocessTest, EachElementReachesTheProgramAsOneArgumentWhateverItHolds) {
    const std::vector<std::string> awkward = {
        "it's a path", "a;b", "$HOME", "`id`", "$(id)", "x' ; echo injected ; '", "back\\slash", "", "*",
    };
    for (const auto& argument : awkward) {
        auto result = Subprocess::run({"printf", "[%s]", argument});
        ASSERT_TRUE(result.started()) << result.startError;
        EXPECT_EQ(result.output, "[" + argument + "]");
        EXPECT_EQ(result.exitStatus, 0);
    }
}

TEST(SubprocessTest, OutputAndErrorShareOnePipeAndTheExitStatusIsReported) {
    auto result = Subprocess::run({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_EQ(result.output, "out\nerr\n");
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_FALSE(result.timedOut);
}

TEST(SubprocessTest, LargeOutputIsReadToItsEnd) {
    auto result = Subprocess::run({"head", "-c", "1000000", "/dev/zero"});
    EXPECT_EQ(result.output.size(), 1000000u);
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(SubprocessTest, AMissingProgramOrAnEmptyVectorIsAStartError) {
    auto missing = Subprocess::run({"/nonexistent/zantoko-no-such-program"});
    EXPECT_FALSE(missing.started());
    EXPECT_FALSE(missing.exitStatus.has_value());
    EXPECT_NE(missing.startError.find("zantoko-no-such-program"), std::string::npos);
    EXPECT_FALSE(Subprocess::run({}).started());
}

TEST(SubprocessTest, StandardInputIsEmpty) {
    auto result = Subprocess::run({"cat"}, 5s);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.exitStatus, 0);
}

TEST(SubprocessTest, ATimeOutEndsTheChildAndWhatItStarted) {
    // The shell's background child inherits the pipe: only killing the whole
    // group lets the read end.
    auto begin = std::chrono::steady_clock::now();
    auto result = Subprocess::run({"/bin/sh", "-c", "sleep 30 & sleep 30"}, 200ms);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.exitStatus.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
}

}  // namespace
