#include "Biz/Framework/BlockOperationHelper.h"

#include "Biz/Framework/Block_IExceptionHandler.h"
#include "Biz/Framework/ExceptionHelper.h"
#include "platform/OperationQueue.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ko::BlockOperationHelper;
using ko::Error;
using ko::Exception;
using Json = nlohmann::ordered_json;

// A handler that keeps a copy of every exception it is given.
struct Recorder {
    std::vector<Exception> seen;
    std::shared_ptr<ko::Block_IExceptionHandler> handler =
        ko::Block_IExceptionHandler::exceptionHandlerWithBlock(
            [this](const Exception* e) { seen.push_back(*e); });
};

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST(BlockOperationHelperTest, AHandlerReceivesTheWrappedExceptionWithFileLineDetailAndRawError) {
    const Error error("Disk", 28, "no space left");
    const Exception thrown =
        ko::ExceptionHelper::exceptionWithError(error, "SaveException", "save failed", {{"path", "/tmp/x"}});
    Recorder recorder;
    BlockOperationHelper::runGuarded([&] { thrown.raise(); }, "Sender.cpp", 42, recorder.handler.get());

    ASSERT_EQ(recorder.seen.size(), 1u);
    const Exception& e = recorder.seen[0];
    EXPECT_EQ(e.name(), "BlockOperationException");
    EXPECT_EQ(e.reason(), "Exception caught in block. File name: Sender.cpp, near line: 42");
    EXPECT_EQ(e.userInfo().at("path"), "/tmp/x");
    const std::string detail = e.userInfo().at("additionalDetail").get<std::string>();
    EXPECT_TRUE(startsWith(detail, "ko::Exception: SaveException\nReason: " + thrown.reason() +
                                       "\nCall Stack:\n" + thrown.callStackSymbols().at(0)))
        << detail;
    ASSERT_NE(e.innerException(), nullptr);
    EXPECT_EQ(e.innerException()->name(), "SaveException");
    EXPECT_EQ(e.innerException()->reason(), thrown.reason());
    EXPECT_EQ(e.rawError(), error);
}

TEST(BlockOperationHelperTest, AForeignExceptionIsWrappedUnderItsOwnTypeName) {
    Recorder recorder;
    BlockOperationHelper::runGuarded([] { throw std::out_of_range("index 9"); }, "Table.cpp", 7,
                                     recorder.handler.get());
    ASSERT_EQ(recorder.seen.size(), 1u);
    const Exception& e = recorder.seen[0];
    EXPECT_TRUE(startsWith(e.userInfo().at("additionalDetail").get<std::string>(),
                           "std::out_of_range: std::out_of_range\nReason: index 9\nCall Stack:\n"));
    ASSERT_NE(e.innerException(), nullptr);
    EXPECT_EQ(e.innerException()->className(), "std::out_of_range");
    EXPECT_FALSE(e.rawError().isError());
}

TEST(BlockOperationHelperTest, WithoutAHandlerTheWrappedExceptionIsThrownWithoutTheCaughtOneInside) {
    const Error error("Net", -1, "down");
    const Exception thrown =
        ko::ExceptionHelper::exceptionWithError(error, "LinkException", "", {{"seq", 3}});
    std::optional<Exception> raised;
    try {
        BlockOperationHelper::runGuarded([&] { thrown.raise(); }, "Link.cpp", 99, nullptr);
    } catch (const Exception& e) {
        raised = e;
    }
    ASSERT_TRUE(raised);
    EXPECT_EQ(raised->name(), "BlockOperationException");
    EXPECT_EQ(raised->reason(), "Exception caught in block. File name: Link.cpp, near line: 99");
    EXPECT_EQ(raised->userInfo().at("seq"), 3);
    EXPECT_TRUE(raised->userInfo().contains("additionalDetail"));
    // The caught exception's user info travels, its raw error with it; the caught one itself does not.
    EXPECT_EQ(raised->rawError(), error);
    EXPECT_EQ(raised->innerException(), nullptr);
}

TEST(BlockOperationHelperTest, ABlockThatReturnsNormallyReachesNoHandler) {
    Recorder recorder;
    int runs = 0;
    BlockOperationHelper::runGuarded([&] { ++runs; }, "F.cpp", 1, recorder.handler.get());
    BlockOperationHelper::runGuarded({}, "F.cpp", 2, recorder.handler.get());
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(recorder.seen.empty());
}

TEST(BlockOperationHelperTest, ABlockOperationOnAnOperationQueueHandsTheExceptionToItsHandler) {
    std::optional<Exception> seen;
    auto handler =
        ko::Block_IExceptionHandler::exceptionHandlerWithBlock([&](const Exception* e) { seen = *e; });
    ko::OperationQueue queue("guarded", 2);
    queue.addOperation(BlockOperationHelper::blockOperationWithBlock(
        [] { throw Exception("Inner", "from the operation"); }, "Queue.cpp", 5, handler));
    queue.waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->reason(), "Exception caught in block. File name: Queue.cpp, near line: 5");
    EXPECT_EQ(seen->innerException()->reason(), "from the operation");
}

}  // namespace
