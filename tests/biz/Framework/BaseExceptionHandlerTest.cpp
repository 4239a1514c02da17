#include "Biz/Framework/BaseExceptionHandler.h"

#include "Biz/Framework/ExceptionHelper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ko::Error;
using ko::Exception;

TEST(BaseExceptionHandlerTest, NoExceptionLogsNothing) {
    kotest::LogCapture capture;
    ko::BaseExceptionHandler().handleException(nullptr);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(BaseExceptionHandlerTest, LogsTheWholeChainOnceAtErrorLevel) {
    kotest::LogCapture capture;
    const Exception inner =
        ko::ExceptionHelper::exceptionWithError(Error("Store", 5, "no space"), "StoreException");
    const Exception outer =
        ko::ExceptionHelper::exceptionWithName("SaveException", "save failed", nullptr, inner);
    ko::BaseExceptionHandler().handleException(&outer);

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 3);
    EXPECT_EQ(lines[0].message.rfind("ko::Exception: SaveException\nReason: save failed\n", 0), 0u);
    EXPECT_NE(lines[0].message.find("\n===Caused By===\nko::Exception: StoreException\n"), std::string::npos);
}

// A handler that tells the user instead of logging, as the UI handlers do.
class RecordingHandler : public ko::BaseExceptionHandler {
public:
    void handleError(const Error& error, const Exception& exception) override {
        errors.push_back(error);
        names.push_back(exception.name());
    }
    std::vector<Error> errors;
    std::vector<std::string> names;
};

TEST(BaseExceptionHandlerTest, SubclassesReceiveTheWrappedErrorOrNone) {
    kotest::LogCapture capture;
    RecordingHandler handler;
    const Error error("Server", -1, "link down");
    const Exception wrapped = ko::ExceptionHelper::exceptionWithName(
        "BlockOperationException", "", nullptr, ko::ExceptionHelper::exceptionWithError(error, "Net"));
    const Exception plain("Plain", "no error inside");
    handler.handleException(&wrapped);
    handler.handleException(&plain);
    handler.handleException(nullptr);

    ASSERT_EQ(handler.errors.size(), 2u);
    EXPECT_EQ(handler.errors[0], error);
    EXPECT_FALSE(handler.errors[1].isError());
    EXPECT_EQ(handler.names, (std::vector<std::string>{"BlockOperationException", "Plain"}));
    EXPECT_TRUE(capture.lines().empty());
}

}  // namespace
