#include "Biz/Framework/DefaultUIOperationExceptionHandler.h"

#include "Biz/Common/ErrorInfo.h"
#include "Biz/Util/MiscHelper.h"
#include "biz/fakes/FakeOperationAlert.h"
#include "platform/MainQueue.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using ko::DefaultUIOperationExceptionHandler;
using ko::Error;
using ko::ErrorInfo;
using ko::Exception;

class DefaultUIOpPrefixedStrings : public ko::ILocalizedStrings {
public:
    std::string localizedString(const std::string& key) const override { return "T:" + key; }
};

// An error as a failed request leaves it: the server's answer under the packet-response key.
Error defaultUIOpServerError(std::int64_t code, const std::string& wording) {
    nlohmann::ordered_json response = {{"ackCode", 500}, {"error_msg", wording}, {"error_msg_en", wording}};
    return Error("Server", static_cast<int>(code), "refused",
                 {{ko::MiscHelper::kPacketResponseKey, response}});
}

// Pumps the main queue until everything posted so far has run.
void drainDefaultUIOpMainQueue() {
    bool drained = false;
    ko::MainQueue::post([&] { drained = true; });
    ASSERT_TRUE(ko::MainQueue::runUntil([&] { return drained; }, std::chrono::seconds(10)));
}

class DefaultUIOperationExceptionHandlerTest : public ::testing::Test {
protected:
    std::shared_ptr<kotest::FakeOperationAlert> alert = std::make_shared<kotest::FakeOperationAlert>();
    DefaultUIOperationExceptionHandler::Ports ports{alert, std::make_shared<DefaultUIOpPrefixedStrings>()};
};

TEST_F(DefaultUIOperationExceptionHandlerTest, TheFriendlyMessageIsTheMostSpecificTextThereIs) {
    const std::uint64_t tag = ErrorInfo::kCloudFileTag;
    const std::int64_t knownCode = 10000;
    const std::string catalogueText = ErrorInfo::errorInfoForTag(tag, knownCode).value_or("");
    ASSERT_FALSE(catalogueText.empty());
    struct Case {
        const char* what;
        std::uint64_t tag;
        Error error;
        std::string expected;
    };
    const Case cases[] = {
        {"server wording wins over the catalogue", tag, defaultUIOpServerError(knownCode, "Quota full"),
         "Quota full"},
        {"empty server wording falls back to the catalogue", tag, defaultUIOpServerError(knownCode, ""),
         catalogueText},
        {"no server wording: the catalogue", tag, Error("Server", knownCode, "refused"), catalogueText},
        {"code unknown for the tag: the generic text", tag, Error("Server", 4242, "refused"),
         "T:defaultUIOperationExceptionHandler_OpFail"},
        {"no error at all: code 0, then the generic text", tag, Error(),
         "T:defaultUIOperationExceptionHandler_OpFail"},
        {"tag 0 finds nothing for a small code", 0, Error("Server", 461, "refused"),
         "T:defaultUIOperationExceptionHandler_OpFail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto handler = DefaultUIOperationExceptionHandler::exceptionHandlerWithTag(c.tag, ports);
        EXPECT_EQ(handler->getFriendlyMessage(c.error, Exception("Failed")), c.expected);
    }
    EXPECT_EQ(DefaultUIOperationExceptionHandler::exceptionHandler(ports)->errorTag(), 0u);
}

TEST_F(DefaultUIOperationExceptionHandlerTest, AFailureIsLoggedAndShownOnTheMainThread) {
    kotest::LogCapture capture;
    const auto handler =
        DefaultUIOperationExceptionHandler::exceptionHandlerWithTag(ErrorInfo::kCloudFileTag, ports);
    const Exception failure("UploadFailed", "upload refused", nullptr,
                            defaultUIOpServerError(10000, "Quota full"));
    std::thread([&] { handler->handleException(&failure); }).join();
    EXPECT_TRUE(alert->alerts().empty()) << "shown before the main thread ran";
    EXPECT_EQ(capture.errorsContaining("UploadFailed"), 1);

    drainDefaultUIOpMainQueue();
    const auto alerts = alert->alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].messageText, "T:global_Tip");
    EXPECT_EQ(alerts[0].buttonTitle, "T:global_OK");
    EXPECT_EQ(alerts[0].informativeText, "Quota full");
    EXPECT_TRUE(alerts[0].onMainThread);
}

TEST_F(DefaultUIOperationExceptionHandlerTest,
       AHandlerReleasedBeforeTheMainThreadRunsShowsNothingButHasLogged) {
    kotest::LogCapture capture;
    auto handler = DefaultUIOperationExceptionHandler::exceptionHandler(ports);
    const Exception failure("SendFailed", "send refused");
    std::thread([&] { handler->handleException(&failure); }).join();
    handler.reset();
    drainDefaultUIOpMainQueue();
    EXPECT_TRUE(alert->alerts().empty());
    EXPECT_EQ(capture.errorsContaining("SendFailed"), 1);
}

class DefaultUIOpQuietHandler : public DefaultUIOperationExceptionHandler {
public:
    using DefaultUIOperationExceptionHandler::DefaultUIOperationExceptionHandler;
    bool isKnownCase(const Error& error, const Exception&) const override { return error.code == 7; }
};

TEST_F(DefaultUIOperationExceptionHandlerTest, AKnownCaseIsShownButNotLogged) {
    kotest::LogCapture capture;
    const auto handler = std::make_shared<DefaultUIOpQuietHandler>(0, ports);
    const Exception known("Known", "expected", nullptr, Error("Server", 7, "busy"));
    handler->handleException(&known);  // on the main thread: shown at once
    EXPECT_EQ(capture.errorsContaining("Known"), 0);
    ASSERT_EQ(alert->alerts().size(), 1u);
    EXPECT_EQ(alert->alerts()[0].informativeText, "T:defaultUIOperationExceptionHandler_OpFail");
}

}  // namespace
