// The "device" module against the stub client: the two packets byte for
// byte, the pending answers (matched, failed, timed out: each callback once),
// the error table and the readers of terminal answers.
#include "Biz/IMS/KoIMDeviceModule.h"

#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/Util/DataIMNET.h"
#include "StubIMSClient.h"
#include "platform/ManualClock.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using ko::KoIMDeviceModule;
using ko::KOIMSPacket;

KOIMSPacket deviceModuleTestParse(const std::string& bytes) {
    KOIMSPacket packet;
    packet.parseFromBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return packet;
}

std::string deviceModuleTestBody(const std::string& body) {
    return "Content-Length:" + std::to_string(body.size()) + "\r\nContent-Type:text\r\n\r\n" + body;
}

// A terminal's notice answering `funcSeq`.
std::string deviceModuleTestNotice(std::uint32_t funcSeq, int type, const std::string& extra = {}) {
    return kotest::stubNotice("device", "event_notify", {"auth_token:tok"},
                              "<device type=\"" + std::to_string(type) + "\" func_id=\"7\" func_seq=\"" +
                                  std::to_string(funcSeq) + "\" res_code=\"200\" " + extra + "/>");
}

class KoIMDeviceModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        client->setCurrentUserID(1001);
        client->setNextSeq(40);
        client->router().registerModule(KoIMDeviceModule::kCommand, module);
        client->setPeer([this](const std::string& bytes) {
            if (!ackCode) return std::vector<std::string>{};
            const auto request = deviceModuleTestParse(bytes);
            KOIMSPacket answer;
            answer.addCmdLine("device", request.getSeqNum(), true, 3);
            answer.addHeader("method", "event");
            answer.addIntHeader("code", *ackCode);
            if (!ackBody.empty()) answer.addTextContent(ackBody);
            return std::vector<std::string>{answer.getPacketBuffer()};
        });
    }
    // Sends a device event whose answers are counted.
    void request() {
        ko::KoBMDeviceEventRequest request;
        request.deviceType = 3;
        request.funcType = 1;
        module->koDeviceEventRequest(request,
                                     [this](const std::shared_ptr<ko::KoBMDeviceResponseObject>& answer) {
                                         std::lock_guard guard(lock);
                                         answers.push_back(answer);
                                     });
        client->waitIdle();
    }
    std::vector<std::shared_ptr<ko::KoBMDeviceResponseObject>> answered() {
        client->waitIdle();
        std::lock_guard guard(lock);
        return answers;
    }
    // Lets the time-outs of both the client and the module fire and finish.
    void passTime(std::chrono::seconds seconds) {
        clock->advance(seconds);
        client->waitIdle();
        module->waitForTimeouts();
        client->waitIdle();
    }

    std::optional<std::int32_t> ackCode = 200;
    std::string ackBody;
    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<kotest::StubIMSClient> client = std::make_shared<kotest::StubIMSClient>(clock);
    std::shared_ptr<KoIMDeviceModule> module =
        std::make_shared<KoIMDeviceModule>(client, KoIMDeviceModule::Options{clock, nullptr});
    std::mutex lock;
    std::vector<std::shared_ptr<ko::KoBMDeviceResponseObject>> answers;
};

TEST_F(KoIMDeviceModuleTest, PacketsAreWrittenByteForByte) {
    ko::KoBMDeviceEventRequest plain;
    plain.deviceType = 3;
    plain.funcId = 12;
    plain.funcType = 1;
    plain.authToken = "tok";
    EXPECT_EQ(KoIMDeviceModule::deviceEventPacket(plain, 41, 1001)->getPacketBuffer(),
              "device 3.0 R 41\r\nmethod:event\r\nauth_token:tok\r\n" +
                  deviceModuleTestBody(
                      R"(<device type="3" func_id="12" func_type="1" func_seq="41" func_fromuid="1001"/>)"));
    plain.requestData = nlohmann::ordered_json::object();
    plain.authToken.clear();
    EXPECT_EQ(
        KoIMDeviceModule::deviceEventPacket(plain, 42, -5)->getPacketBuffer(),
        "device 3.0 R 42\r\nmethod:event\r\n" +
            deviceModuleTestBody(
                R"(<device type="3" func_id="12" func_type="1" func_seq="42" func_fromuid="-5" data="e30="/>)"));
    plain.requestData = nlohmann::ordered_json{{"on", true}};
    const auto withData =
        deviceModuleTestParse(KoIMDeviceModule::deviceEventPacket(plain, 43, 1)->getPacketBuffer());
    EXPECT_NE(
        withData.getTextContent()->find("data=\"" + ko::DataIMNET::base64Encoded(R"({"on":true})") + "\""),
        std::string::npos);

    const auto box = ko::KoIMSKoboxCallRequest::requestWithDeviceType(1, 5, 1, {1002, 9000000000}, {}, "tok");
    const std::string body =
        R"(<device type="1" func_id="5" func_type="1" )"
        R"(data="{&quot;imids&quot;:[1002,9000000000],&quot;phones&quot;:[]}"></device>)";
    EXPECT_EQ(box->getRequestPacketWithClient(44)->getPacketBuffer(),
              "device 2.0 R 44\r\nmethod:event\r\nauth_token:tok\r\nContent-Length:" +
                  std::to_string(body.size()) + "\r\nContent-Type:text\r\n\r\n" + body);
}

TEST_F(KoIMDeviceModuleTest, AnAnswerGoesToItsRequestOnceAndThenBecomesAnEvent) {
    request();
    ASSERT_EQ(module->pendingCount(), 1u);
    EXPECT_TRUE(answered().empty());
    client->deliver(deviceModuleTestNotice(40, 3, R"(func_fromuid="2002")"));
    auto got = answered();
    ASSERT_EQ(got.size(), 1u);
    const auto notify = std::dynamic_pointer_cast<ko::KoBMDeviceEventNotify>(got[0]);
    ASSERT_TRUE(notify);
    EXPECT_EQ(notify->responseType, 200u);
    EXPECT_EQ(notify->fromUid, 2002);
    EXPECT_EQ(notify->authToken, "tok");
    EXPECT_TRUE(client->events().empty());
    EXPECT_EQ(module->pendingCount(), 0u);

    client->deliver(deviceModuleTestNotice(40, 3));
    client->waitIdle();
    EXPECT_EQ(answered().size(), 1u);
    ASSERT_EQ(client->events().size(), 1u);
    EXPECT_EQ(client->events()[0]->module(), "device");
    EXPECT_EQ(client->events()[0]->function(), "event_notify");
    // The time-out of the answered request never reports.
    passTime(std::chrono::seconds(11));
    EXPECT_EQ(answered().size(), 1u);
}

TEST_F(KoIMDeviceModuleTest, ANoticeOfAnotherDeviceTypeAnswersWithoutANotify) {
    request();
    client->deliver(deviceModuleTestNotice(40, 1));
    const auto got = answered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]);
}

TEST_F(KoIMDeviceModuleTest, AFailedAcknowledgementReportsFailureOnceAndCancelsTheTimeout) {
    ackCode = 15001;
    request();
    auto got = answered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->responseType, 500u);
    EXPECT_EQ(module->pendingCount(), 0u);
    passTime(std::chrono::seconds(11));
    EXPECT_EQ(answered().size(), 1u);
}

TEST_F(KoIMDeviceModuleTest, ASilentTerminalReportsFailureOnceAfterTheTimeout) {
    for (const bool acknowledged : {true, false}) {
        SCOPED_TRACE(acknowledged ? "acknowledged" : "no acknowledgement either");
        ackCode = acknowledged ? std::optional<std::int32_t>(200) : std::nullopt;
        answers.clear();
        request();
        passTime(std::chrono::seconds(9));
        EXPECT_TRUE(answered().empty());
        // Without an acknowledgement the client's time-out fails it at the same moment.
        passTime(std::chrono::seconds(1));
        const auto got = answered();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0]->responseType, 500u);
        passTime(std::chrono::seconds(20));
        EXPECT_EQ(answered().size(), 1u);
        EXPECT_EQ(module->pendingCount(), 0u);
    }
}

TEST_F(KoIMDeviceModuleTest, ARequestWithoutCallbackRegistersNothing) {
    module->koDeviceEventRequest(ko::KoBMDeviceEventRequest(), nullptr);
    client->waitIdle();
    EXPECT_EQ(module->pendingCount(), 0u);
    EXPECT_EQ(client->sent().size(), 1u);
}

TEST_F(KoIMDeviceModuleTest, UnclaimedNoticesCarryTheServersErrorOrTheTables) {
    struct Row {
        const char* what;
        std::string attributes;
        std::optional<std::string> domain;
        int code;
    };
    const std::vector<Row> rows = {
        {"busy, no message", R"(res_code="15001")", "KOBOX_BUSY", 15001},
        {"busy with a message", R"(res_code="15001" res_msg="zh" res_i18n_msg="Box busy")", "Box busy",
         15001},
        {"16001", R"(res_code="16001")", "KOBOX_BUSY", 15001},
        {"unknown", R"(res_code="42")", "KOBOX_SERVER_EXCEPTION", 500},
        {"success", R"(res_code="200" res_i18n_msg="fine")", std::nullopt, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto before = client->events().size();
        client->deliver(kotest::stubNotice("device", "event_notify", {},
                                           R"(<device type="1" func_seq="999" )" + row.attributes + "/>"));
        client->waitIdle();
        ASSERT_EQ(client->events().size(), before + 1);
        const auto response =
            std::any_cast<std::shared_ptr<ko::KoIMSKoDeviceResponse>>(client->events().back()->data());
        ASSERT_EQ(response->error().has_value(), row.domain.has_value());
        if (!row.domain) continue;
        EXPECT_EQ(response->error()->domain, *row.domain);
        EXPECT_EQ(response->error()->code, row.code);
    }
    client->deliver(kotest::stubNotice("device", "event_notify", {}, "<device type="));
    client->waitIdle();
    EXPECT_FALSE(client->events().back()->data().has_value());
}

TEST_F(KoIMDeviceModuleTest, BoxAnswersMapThroughTheErrorTable) {
    struct Row {
        const char* what;
        std::optional<std::int32_t> code;
        bool linkUp;
        std::string body;
        std::string domain;
        int errorCode;
    };
    const std::vector<Row> rows = {
        {"accepted", 200, true, "", "", 0},
        {"busy", 16001, true, "", "KOBOX_BUSY", 15001},
        {"not employees", 15002, true, "", "KOBOX_NON_EMPLOYEES", 15002},
        {"body no XML", 200, true, "<device", "KOBOX_SERVER_EXCEPTION", 500},
        {"link down", 200, false, "", "KOBOX_SERVER_EXCEPTION", 1},
    };
    const auto box = ko::KoIMSKoboxCallRequest::requestWithDeviceType(1, 6, 1, {}, {}, "tok");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ackCode = row.code;
        ackBody = row.body;
        client->setLinkUp(row.linkUp);
        kotest::CountDown done{1};
        std::shared_ptr<ko::KoIMSKoDeviceResponse> response;
        ko::Error error;
        module->checkKoBoxStatusWithRequest(*box, [&](const auto& r, const ko::Error& e) {
            response = r;
            error = e;
            done.arrive();
        });
        ASSERT_TRUE(done.waitFor());
        EXPECT_EQ(static_cast<bool>(response), row.domain.empty());
        EXPECT_EQ(error.domain, row.domain);
        EXPECT_EQ(error.code, row.errorCode);
        if (row.errorCode == 1) {
            EXPECT_EQ(error.message, "createAudioChatUseKoboxWithRequest failed.");
        }
    }
}

TEST(KoIMDeviceModuleReaders, TvAnswersCarryTheirDataAndFunctions) {
    const std::string json = ko::DataIMNET::base64Encoded(R"({"volume":3})");
    const std::string notJson = ko::DataIMNET::base64Encoded("plain words");
    const auto packet = deviceModuleTestParse(kotest::stubNotice(
        "device", "event_notify", {"auth_token:tok", "code:200"},
        R"(<device type="3" func_id="9" func_type="1" func_seq="4000000012" res_code="15004" res_msg="zh" )"
        R"(res_i18n_msg="en" data=")" +
            notJson + R"("><f func_id="1" func_name="Mute" data=")" + json +
            R"("/><f func_id="2" func_i18n_name="Vol" data="@@@"/><f/></device>)"));
    const auto response = ko::KoIMSKoDeviceResponse::responseWithPacket(packet, false);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->headerCode, 200);
    EXPECT_EQ(response->funcSeq, 4000000012u);
    EXPECT_EQ(response->res_code, 15004);
    EXPECT_EQ(response->res_message, "en");
    EXPECT_EQ(ko::KoIMSKoDeviceResponse::responseWithPacket(packet, true)->res_message, "zh");
    const auto notify = response->eventNotify;
    ASSERT_TRUE(notify);
    EXPECT_EQ(notify->responseType, 15004u);
    EXPECT_FALSE(notify->eventData);
    EXPECT_EQ(notify->eventDataString, "plain words");
    ASSERT_EQ(notify->funcList.size(), 3u);
    EXPECT_EQ(notify->funcList[0]->funcName, "Mute");
    ASSERT_TRUE(notify->funcList[0]->funcData);
    EXPECT_EQ((*notify->funcList[0]->funcData)["volume"], 3);
    EXPECT_EQ(notify->funcList[1]->funcI18nName, "Vol");
    EXPECT_FALSE(notify->funcList[1]->funcData);  // not Base64 JSON
    EXPECT_EQ(notify->funcList[2]->funcId, 0u);
    EXPECT_EQ(notify->funcList[2]->funcName, "");

    for (const std::string& bad :
         {std::string("@@@"), notJson, ko::DataIMNET::base64Encoded("[1,2]"), std::string()})
        EXPECT_FALSE(ko::KoIMSKoDeviceResponse::decodeFuncDataString(bad)) << bad;
}

}  // namespace
