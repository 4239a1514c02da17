#include "Biz/Framework/Block_IExceptionHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ko::Block_IExceptionHandler;
using ko::Exception;

TEST(Block_IExceptionHandlerTest, CallsTheBlockWithEachException) {
    std::vector<std::string> seen;
    auto handler = Block_IExceptionHandler::exceptionHandlerWithBlock(
        [&](const Exception* e) { seen.push_back(e ? e->name() : std::string("(none)")); });
    const Exception first("First");
    handler->handleException(&first);
    handler->handleException(nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"First", "(none)"}));
}

TEST(Block_IExceptionHandlerTest, WithoutABlockNothingHappens) {
    Block_IExceptionHandler handler;
    const Exception e("Ignored");
    EXPECT_NO_THROW(handler.handleException(&e));

    int calls = 0;
    handler.setBlock([&](const Exception*) { ++calls; });
    handler.handleException(&e);
    EXPECT_EQ(calls, 1);
}

}  // namespace
