#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kotest {
// Outside the anonymous namespace: stacks show names only for exported symbols.
[[noreturn]] __attribute__((noinline)) void throwFromDeepInside();
void throwFromDeepInside() {
    throw ko::Exception("DeepException", "thrown deep inside", {{"depth", 3}});
}
}  // namespace kotest

namespace {

using ko::Error;
using ko::Exception;
using kotest::throwFromDeepInside;

TEST(ExceptionTest, ThrownThroughAStdExceptionBoundaryKeepsNameReasonAndStack) {
    std::vector<std::string> thrownStack;
    Exception recovered;
    try {
        try {
            throwFromDeepInside();
        } catch (const Exception& original) {
            thrownStack = original.callStackSymbols();
            throw;
        }
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "thrown deep inside");
        recovered = Exception::fromStdException(caught);
    }
    EXPECT_EQ(recovered.name(), "DeepException");
    EXPECT_EQ(recovered.reason(), "thrown deep inside");
    EXPECT_EQ(recovered.userInfo(), (nlohmann::ordered_json{{"depth", 3}}));
    EXPECT_EQ(recovered.className(), "ko::Exception");
    ASSERT_FALSE(thrownStack.empty());
    EXPECT_EQ(recovered.callStackSymbols(), thrownStack);
}

TEST(ExceptionTest, StackStartsAtTheThrowSiteAndIsDemangled) {
    try {
        throwFromDeepInside();
    } catch (const Exception& caught) {
        const auto stack = caught.callStackSymbols();
        ASSERT_FALSE(stack.empty());
        // The innermost frame is the throwing function, not the constructor.
        const auto* returnAddress = static_cast<const char*>(caught.callStackReturnAddresses().front());
        const auto* functionStart = reinterpret_cast<const char*>(&throwFromDeepInside);
        EXPECT_GT(returnAddress, functionStart);
        EXPECT_LT(returnAddress, functionStart + 4096);
        EXPECT_NE(stack.front().find("throwFromDeepInside"), std::string::npos) << caught.callStackText();
        EXPECT_EQ(stack.front().rfind("0 ", 0), 0u);
        EXPECT_EQ(caught.callStackText().find("_Z"), std::string::npos) << caught.callStackText();
    }
}

TEST(ExceptionTest, ForeignExceptionsBecomeNamedAfterTheirType) {
    struct Case {
        std::exception_ptr thrown;
        std::string name;
        std::string reason;
        std::string className;
    };
    const std::vector<Case> cases = {
        {std::make_exception_ptr(std::runtime_error("disk full")), "std::runtime_error", "disk full",
         "std::runtime_error"},
        {std::make_exception_ptr(std::out_of_range("index 9")), "std::out_of_range", "index 9",
         "std::out_of_range"},
        {std::make_exception_ptr(42), "UnknownException", "Unknown exception of type int", "int"},
        {std::exception_ptr(), "UnknownException", "no exception in flight", "ko::Exception"},
    };
    for (const auto& c : cases) {
        const Exception converted = Exception::fromExceptionPtr(c.thrown);
        EXPECT_EQ(converted.name(), c.name);
        EXPECT_EQ(converted.reason(), c.reason);
        EXPECT_EQ(converted.className(), c.className);
        EXPECT_FALSE(converted.callStackSymbols().empty());
    }
}

TEST(ExceptionTest, FromCurrentExceptionInsideACatchAll) {
    Exception converted;
    try {
        throw std::logic_error("bad state");
    } catch (...) {
        converted = Exception::fromCurrentException();
    }
    EXPECT_EQ(converted.name(), "std::logic_error");
    EXPECT_EQ(converted.reason(), "bad state");
}

TEST(ExceptionTest, NestedStdExceptionBecomesTheInnerException) {
    Exception converted;
    try {
        try {
            Exception("StoreException", "write failed", nullptr, Error("Store", 5, "no space")).raise();
        } catch (...) {
            std::throw_with_nested(std::runtime_error("saving the draft failed"));
        }
    } catch (...) {
        converted = Exception::fromCurrentException();
    }
    EXPECT_EQ(converted.reason(), "saving the draft failed");
    ASSERT_NE(converted.innerException(), nullptr);
    EXPECT_EQ(converted.innerException()->name(), "StoreException");
    EXPECT_EQ(converted.rawError(), Error("Store", 5, "no space"));
}

TEST(ExceptionTest, ReservedKeysInThePlainUserInfoAreDropped) {
    const Exception plain("X", "y", {{"RAW_ERROR", "forged"}, {"INNER_EXCEPTION", 1}, {"kept", true}});
    EXPECT_EQ(plain.userInfo(), (nlohmann::ordered_json{{"kept", true}}));
    EXPECT_FALSE(plain.rawError().isError());
    EXPECT_EQ(plain.innerException(), nullptr);
}

TEST(ExceptionTest, DescribeUserInfoShowsTheSlotsWithoutTheErrorsOwnDetails) {
    const Exception inner("InnerException", "inner reason");
    const Exception outer("Outer", "outer reason", {{"step", "upload"}},
                          Error("Server", -1, "link down", {{"token", "secret-token"}}), inner);
    const std::string text = outer.describeUserInfo();
    EXPECT_EQ(
        text,
        R"({"step":"upload","RAW_ERROR":"Server(-1): link down","INNER_EXCEPTION":"InnerException: inner reason"})");
    EXPECT_EQ(text.find("secret-token"), std::string::npos);
    EXPECT_EQ(Exception("Bare").describeUserInfo(), "(null)");
    // Bytes that are not UTF-8 must not make the description throw.
    EXPECT_NO_THROW(Exception("X", "", {{"bytes", std::string("\xff\xfe")}}).describeUserInfo());
}

TEST(ExceptionTest, CopiesShareTheInnerChain) {
    const Exception inner("Inner", "a");
    const Exception outer("Outer", "b", nullptr, {}, inner);
    const Exception copy = outer;
    ASSERT_NE(copy.innerException(), nullptr);
    EXPECT_EQ(copy.innerException(), outer.innerException());
    EXPECT_EQ(copy.innerException()->reason(), "a");
}

}  // namespace
