#include "Biz/Framework/ExceptionHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ko::Error;
using ko::Exception;
using ko::ExceptionHelper;
using Json = nlohmann::ordered_json;

TEST(ExceptionHelperTest, ExceptionWithErrorNamesAndReasons) {
    const Error error("D", 7, "the disk is full");
    struct Case {
        std::string name;
        std::string reason;
        std::string expectedName;
        std::string expectedReason;
    };
    const std::vector<Case> cases = {
        {"", "", "D", "Error code 7: Domain: D Description: the disk is full"},
        {"SaveException", "", "SaveException", "Error code 7: Domain: D Description: the disk is full"},
        {"", "Saving failed", "D", "Saving failed\nError code 7: Domain: D Description: the disk is full"},
        {"SaveException", "Saving failed", "SaveException",
         "Saving failed\nError code 7: Domain: D Description: the disk is full"},
    };
    for (const auto& c : cases) {
        const Exception e = ExceptionHelper::exceptionWithError(error, c.name, c.reason, nullptr);
        EXPECT_EQ(e.name(), c.expectedName) << c.name << "/" << c.reason;
        EXPECT_EQ(e.reason(), c.expectedReason) << c.name << "/" << c.reason;
        EXPECT_EQ(e.rawError(), error);
        EXPECT_EQ(e.userInfo(), Json::object());
        EXPECT_EQ(e.innerException(), nullptr);
    }
}

TEST(ExceptionHelperTest, ExceptionWithErrorKeepsTheGivenUserInfoBesideTheError) {
    const Error error("Server", -1, "link down");
    const Exception e = ExceptionHelper::exceptionWithError(error, "X", "r", {{"seq", 12}});
    EXPECT_EQ(e.userInfo(), (Json{{"seq", 12}}));
    EXPECT_EQ(e.rawError(), error);
    EXPECT_EQ(e.describeUserInfo(), R"({"seq":12,"RAW_ERROR":"Server(-1): link down"})");
}

TEST(ExceptionHelperTest, WithoutAnErrorNothingIsAdded) {
    const Exception full = ExceptionHelper::exceptionWithError(Error(), "Plain", "plain reason", {{"a", 1}});
    EXPECT_EQ(full.name(), "Plain");
    EXPECT_EQ(full.reason(), "plain reason");
    EXPECT_EQ(full.userInfo(), (Json{{"a", 1}}));
    EXPECT_FALSE(full.rawError().isError());

    const Exception shortForm = ExceptionHelper::exceptionWithError(Error(), "Named");
    EXPECT_EQ(shortForm.name(), "Named");
    EXPECT_EQ(shortForm.reason(), "");
    EXPECT_TRUE(shortForm.userInfo().is_null());
}

TEST(ExceptionHelperTest, ShortFormWithAnErrorHasNoReasonOfItsOwn) {
    const Exception e = ExceptionHelper::exceptionWithError(Error("Http", 404, "not found"), "");
    EXPECT_EQ(e.name(), "Http");
    EXPECT_EQ(e.reason(), "Error code 404: Domain: Http Description: not found");
    EXPECT_EQ(e.rawError().code, 404);
}

TEST(ExceptionHelperTest, ExceptionWithNameDefaultsToTheInnerNameAndReason) {
    const Exception inner("InnerException", "inner reason", {{"x", 1}});
    const Exception defaulted = ExceptionHelper::exceptionWithName("", "", nullptr, inner);
    EXPECT_EQ(defaulted.name(), "InnerException");
    EXPECT_EQ(defaulted.reason(), "inner reason");
    EXPECT_EQ(defaulted.userInfo(), Json::object());
    ASSERT_NE(defaulted.innerException(), nullptr);
    EXPECT_EQ(defaulted.innerException()->userInfo(), (Json{{"x", 1}}));
    EXPECT_FALSE(defaulted.rawError().isError());

    const Exception own = ExceptionHelper::exceptionWithName("Outer", "outer reason", {{"y", 2}}, inner);
    EXPECT_EQ(own.name(), "Outer");
    EXPECT_EQ(own.reason(), "outer reason");
    EXPECT_EQ(own.userInfo(), (Json{{"y", 2}}));

    const Exception alone = ExceptionHelper::exceptionWithName("Alone", "r", nullptr, std::nullopt);
    EXPECT_EQ(alone.innerException(), nullptr);
    EXPECT_TRUE(alone.userInfo().is_null());
}

TEST(ExceptionHelperTest, TheRawErrorTravelsOutwardsThroughEveryLayer) {
    const Error error("Store", 5, "no space");
    const Exception layer1 = ExceptionHelper::exceptionWithError(error, "StoreException");
    const Exception layer2 =
        ExceptionHelper::exceptionWithName("SaveException", "save failed", nullptr, layer1);
    const Exception layer3 = ExceptionHelper::exceptionWithName("BlockOperationException", "in block",
                                                                {{"additionalDetail", "d"}}, layer2);

    EXPECT_EQ(layer3.rawError(), error);
    EXPECT_EQ(layer2.rawError(), error);
    ASSERT_NE(layer3.innerException(), nullptr);
    EXPECT_EQ(layer3.innerException()->name(), "SaveException");
    ASSERT_NE(layer3.innerException()->innerException(), nullptr);
    EXPECT_EQ(layer3.innerException()->innerException()->name(), "StoreException");
    EXPECT_EQ(layer3.innerException()->innerException()->innerException(), nullptr);
}

TEST(ExceptionHelperTest, WrappedExceptionsSurviveBeingThrown) {
    const Error error("Server", -100, "timed out");
    try {
        try {
            ExceptionHelper::exceptionWithError(error, "TimeoutException").raise();
        } catch (const Exception& caught) {
            ExceptionHelper::exceptionWithName("RequestException", "request failed", nullptr, caught).raise();
        }
    } catch (const std::exception& caught) {
        const Exception outer = Exception::fromStdException(caught);
        EXPECT_EQ(outer.name(), "RequestException");
        EXPECT_EQ(outer.rawError(), error);
        ASSERT_NE(outer.innerException(), nullptr);
        EXPECT_EQ(outer.innerException()->name(), "TimeoutException");
        return;
    }
    FAIL() << "nothing was thrown";
}

}  // namespace
