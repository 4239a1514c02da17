#include "Biz/Framework/GlobalExceptionHandler.h"

#include "Biz/Framework/Block_IExceptionHandler.h"
#include "Biz/Framework/ExceptionHelper.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using ko::Exception;
using ko::GlobalExceptionHandler;

class GlobalExceptionHandlerTest : public ::testing::Test {
protected:
    void TearDown() override { GlobalExceptionHandler::sharedInstance()->setHandler(nullptr); }
};

TEST_F(GlobalExceptionHandlerTest, IsOneSharedInstance) {
    EXPECT_EQ(GlobalExceptionHandler::sharedInstance().get(), GlobalExceptionHandler::sharedInstance().get());
    EXPECT_EQ(GlobalExceptionHandler::sharedInstance()->handler(), nullptr);
}

TEST_F(GlobalExceptionHandlerTest, WithoutAHandlerLogsTheChainOnceAtErrorLevel) {
    kotest::LogCapture capture;
    const Exception cause("std::runtime_error", "socket closed");
    const Exception wrapped = ko::ExceptionHelper::exceptionWithName(
        "BlockOperationException", "Exception caught in block. File name: Sender.cpp, near line: 42",
        {{"additionalDetail", "detail"}}, cause);
    GlobalExceptionHandler::sharedInstance()->handleException(&wrapped);

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 3);
    const std::string& text = lines[0].message;
    EXPECT_EQ(
        text.rfind("ko::Exception: BlockOperationException\nReason: Exception caught in block. File name: "
                   "Sender.cpp, near line: 42\nUserInfo:{\"additionalDetail\":\"detail\",\"INNER_EXCEPTION\":"
                   "\"std::runtime_error: socket closed\"}\nCall Stack:\n",
                   0),
        0u)
        << text;
    EXPECT_NE(text.find("\n===Caused By===\nko::Exception: std::runtime_error\nReason: socket closed\n"),
              std::string::npos);
}

TEST_F(GlobalExceptionHandlerTest, AnInstalledHandlerReceivesTheExceptionInstead) {
    kotest::LogCapture capture;
    std::vector<std::string> seen;
    GlobalExceptionHandler::sharedInstance()->setHandler(
        ko::Block_IExceptionHandler::exceptionHandlerWithBlock(
            [&](const Exception* e) { seen.push_back(e->name()); }));
    const Exception e("Handled");
    GlobalExceptionHandler::sharedInstance()->handleException(&e);
    EXPECT_EQ(seen, (std::vector<std::string>{"Handled"}));
    EXPECT_TRUE(capture.lines().empty());

    GlobalExceptionHandler::sharedInstance()->setHandler(nullptr);
    GlobalExceptionHandler::sharedInstance()->handleException(&e);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(capture.lines().size(), 1u);
}

TEST_F(GlobalExceptionHandlerTest, NeverRaisesEvenWhenTheInstalledHandlerThrows) {
    kotest::LogCapture capture;
    GlobalExceptionHandler::sharedInstance()->setHandler(
        ko::Block_IExceptionHandler::exceptionHandlerWithBlock(
            [](const Exception*) { throw std::runtime_error("handler broke"); }));
    const Exception e("Original", "first failure");
    EXPECT_NO_THROW(GlobalExceptionHandler::sharedInstance()->handleException(&e));

    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message.rfind("ko::Exception: Original\nReason: first failure", 0), 0u);
    EXPECT_EQ(lines[1].message.rfind("std::runtime_error: std::runtime_error\nReason: handler broke", 0), 0u);
}

TEST_F(GlobalExceptionHandlerTest, NoExceptionLogsNothing) {
    kotest::LogCapture capture;
    GlobalExceptionHandler::sharedInstance()->handleException(nullptr);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(GlobalExceptionHandlerTest, HandlerMayBeReplacedWhileOtherThreadsReport) {
    std::atomic<int> handled{0};
    auto counting =
        ko::Block_IExceptionHandler::exceptionHandlerWithBlock([&](const Exception*) { ++handled; });
    auto& global = GlobalExceptionHandler::sharedInstance();
    global->setHandler(counting);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) {
            global->setHandler(counting);
            global->setHandler(
                ko::Block_IExceptionHandler::exceptionHandlerWithBlock([&](const Exception*) { ++handled; }));
        }
    });
    const Exception e("Concurrent");
    std::vector<std::thread> reporters;
    for (int t = 0; t < 4; ++t) {
        reporters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) global->handleException(&e);
        });
    }
    for (auto& r : reporters) r.join();
    stop = true;
    swapper.join();
    EXPECT_EQ(handled.load(), 2000);
}

}  // namespace
