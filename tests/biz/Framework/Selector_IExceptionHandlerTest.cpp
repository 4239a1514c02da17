#include "Biz/Framework/Selector_IExceptionHandler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ko::Exception;
using ko::Selector_IExceptionHandler;

class FailureWindow {
public:
    void onOperationFailed(const Exception* exception, Selector_IExceptionHandler& handler) {
        names.push_back(exception ? exception->name() : std::string("(none)"));
        handlers.push_back(&handler);
    }
    std::vector<std::string> names;
    std::vector<const Selector_IExceptionHandler*> handlers;
};

TEST(Selector_IExceptionHandlerTest, CallsTheTargetsMethodWithTheExceptionAndItself) {
    auto window = std::make_shared<FailureWindow>();
    Selector_IExceptionHandler handler(&FailureWindow::onOperationFailed, window);
    const Exception e("SendException");
    handler.handleException(&e);
    handler.handleException(nullptr);
    EXPECT_EQ(window->names, (std::vector<std::string>{"SendException", "(none)"}));
    ASSERT_EQ(window->handlers.size(), 2u);
    EXPECT_EQ(window->handlers[0], &handler);
}

TEST(Selector_IExceptionHandlerTest, DoesNotKeepTheTargetAliveAndIgnoresExceptionsOnceItIsGone) {
    auto window = std::make_shared<FailureWindow>();
    std::weak_ptr<FailureWindow> watch = window;
    Selector_IExceptionHandler handler(&FailureWindow::onOperationFailed, window);
    window.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_FALSE(handler.hasTarget());
    const Exception e("Late");
    EXPECT_NO_THROW(handler.handleException(&e));
}

TEST(Selector_IExceptionHandlerTest, WithoutAMethodOrTargetNothingHappens) {
    auto window = std::make_shared<FailureWindow>();
    Selector_IExceptionHandler noMethod(
        static_cast<Selector_IExceptionHandler::Selector<FailureWindow>>(nullptr), window);
    Selector_IExceptionHandler empty;
    const Exception e("X");
    noMethod.handleException(&e);
    empty.handleException(&e);
    EXPECT_TRUE(window->names.empty());
}

}  // namespace
