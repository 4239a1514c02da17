// The loopback server's event, app-center and device responders, asked in
// memory: the codes they answer with and the terminal's answer a device
// event gets.
#include "EventResponders.h"

#include <gtest/gtest.h>

namespace {

using ko::imserver::DeviceResponder;
using ko::imserver::EventResponder;

std::string eventRespondersRequest(const std::string& command, const std::string& method,
                                   const std::string& body, const std::string& headers = {}) {
    std::string text = command + " 1.0 R 31\r\nmethod:" + method + "\r\n" + headers;
    if (!body.empty()) text += "Content-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n";
    return text + "\r\n" + body;
}

bool eventRespondersHas(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(EventResponderTest, AcknowledgesWithTheScriptedCodeAndStatusBody) {
    EventResponder responder;
    responder.setStatusBody(R"(<apps><app appid="5"/></apps>)");
    const auto status =
        responder.answer(eventRespondersRequest("appcenter", "get_latest_appcenters", {}, "count:80\r\n"));
    ASSERT_TRUE(status);
    EXPECT_TRUE(eventRespondersHas(*status, "appcenter 1.0 A 31\r\n"));
    EXPECT_TRUE(eventRespondersHas(*status, R"(<apps><app appid="5"/></apps>)"));
    responder.setCode(500);
    const auto event = responder.answer(eventRespondersRequest("event", "event", "<event/>"), true);
    ASSERT_TRUE(event);
    EXPECT_TRUE(eventRespondersHas(*event, "code:500"));
    EXPECT_FALSE(eventRespondersHas(*event, "<apps>"));
    EXPECT_FALSE(responder.answer(eventRespondersRequest("device", "event", "<device/>")));
    EXPECT_FALSE(responder.answer("not a packet"));
    const auto requests = responder.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers, (std::vector<std::string>{"count:80", "method:get_latest_appcenters"}));
    EXPECT_TRUE(requests[1].publicAccount);
    EXPECT_EQ(requests[1].body, "<event/>");
}

TEST(DeviceResponderTest, EachModeAnswersADeviceEventItsOwnWay) {
    const std::string event = eventRespondersRequest(
        "device", "event", R"(<device type="3" func_id="4" func_type="1" func_seq="31" func_fromuid="1"/>)",
        "auth_token:tok\r\n");
    DeviceResponder responder;
    auto outcome = responder.answer(event);
    ASSERT_TRUE(outcome && outcome->answer && outcome->notice);
    EXPECT_TRUE(eventRespondersHas(*outcome->answer, "code:200"));
    EXPECT_TRUE(eventRespondersHas(*outcome->notice, "method:event_notify"));
    EXPECT_TRUE(eventRespondersHas(*outcome->notice, "auth_token:tok"));
    EXPECT_TRUE(eventRespondersHas(*outcome->notice,
                                   R"(<device type="3" func_id="4" func_seq="31" res_code="200"/>)"));

    responder.setMode(DeviceResponder::Mode::kRefuse, 16001);
    outcome = responder.answer(event);
    ASSERT_TRUE(outcome && outcome->answer);
    EXPECT_TRUE(eventRespondersHas(*outcome->answer, "code:16001"));
    EXPECT_FALSE(outcome->notice);

    responder.setMode(DeviceResponder::Mode::kSilent);
    outcome = responder.answer(event);
    ASSERT_TRUE(outcome);
    EXPECT_FALSE(outcome->answer);
    EXPECT_FALSE(outcome->notice);

    // A box request carries no func_seq: acknowledged, no terminal answer.
    responder.setMode(DeviceResponder::Mode::kAnswer);
    outcome = responder.answer(eventRespondersRequest("device", "event", R"(<device type="1"></device>)"));
    ASSERT_TRUE(outcome && outcome->answer);
    EXPECT_FALSE(outcome->notice);
    outcome = responder.answer(eventRespondersRequest("device", "event", "<device"));
    ASSERT_TRUE(outcome && outcome->answer);
    EXPECT_FALSE(outcome->notice);
    EXPECT_EQ(responder.funcSeqs(), (std::vector<std::string>{"31", "31", "31", "", ""}));
}

}  // namespace
