// The event, app-center and device modules over the real IM client and core
// against the in-process loopback server: acknowledgements, the status
// answer, pushed notices reaching the client's event dispatch, and a device
// event acknowledged and then answered by its "func_seq".
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSEventModule.h"
#include "Biz/IMS/KOIMSEventRecords.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KoIMDeviceModule.h"
#include "EventResponders.h"
#include "LoopbackClientLogin.h"
#include "RecordingIMSObserver.h"
#include "platform/OperationQueue.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using ko::imserver::DeviceResponder;
using ko::imserver::EventResponder;

class KOIMSEventDeviceSessionE2E : public ::testing::Test {
protected:
    void SetUp() override {
        EventResponder::install(loopback.server, events);
        DeviceResponder::install(loopback.server, devices);
        ASSERT_NE(loopback.server.start(), 0);
        int loginCode = -1;
        client = kotest::loopbackClient(loopback, timeouts, loginCode);
        ASSERT_EQ(loginCode, 200);
        client->setObserver(observer);
        eventModule = client->eventMoudle();
        deviceModule = client->koDeviceModule();
        ASSERT_TRUE(eventModule);
        ASSERT_TRUE(deviceModule);
    }
    void TearDown() override {
        if (client) client->shutdown();
        timeouts->waitUntilAllOperationsAreFinished();
    }
    // The acknowledgement code of one event request (-1 on a transport error).
    int sendRequest(std::int32_t chatType) {
        ko::KOIMSEventRequestObject request;
        request.fields.toUID = 4100000001;
        request.fields.chatType = chatType;
        request.fields.source = "pachat";
        request.fields.type = "seen";
        kotest::CountDown done{1};
        int code = -1;
        eventModule->sendEventRequestWithObj(request, [&](const auto& answer, const ko::Error& error) {
            if (!error && answer) code = answer->getResponseCode();
            done.arrive();
        });
        EXPECT_TRUE(done.waitFor());
        return code;
    }
    std::shared_ptr<ko::KoBMDeviceResponseObject> deviceEvent() {
        ko::KoBMDeviceEventRequest request;
        request.deviceType = 3;
        request.funcId = 4;
        request.funcType = 1;
        request.authToken = "tok";
        request.requestData = nlohmann::ordered_json{{"volume", 3}};
        kotest::CountDown done{1};
        std::shared_ptr<ko::KoBMDeviceResponseObject> got;
        deviceModule->koDeviceEventRequest(request, [&](const auto& answer) {
            got = answer;
            done.arrive();
        });
        EXPECT_TRUE(done.waitFor());
        return got;
    }

    kotest::LoopbackSession loopback;
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 4);
    std::shared_ptr<EventResponder> events = std::make_shared<EventResponder>();
    std::shared_ptr<DeviceResponder> devices = std::make_shared<DeviceResponder>();
    std::shared_ptr<kotest::RecordingIMSObserver> observer = std::make_shared<kotest::RecordingIMSObserver>();
    std::shared_ptr<ko::KOIMSClient> client;
    std::shared_ptr<ko::KOIMSEventModule> eventModule;
    std::shared_ptr<ko::KoIMDeviceModule> deviceModule;
};

TEST_F(KOIMSEventDeviceSessionE2E, EventsAndAppCenterRequestsAreAcknowledgedAndNoticesArrive) {
    EXPECT_EQ(client->moduleForWord("appcenter"), client->moduleForWord("event"));
    EXPECT_EQ(sendRequest(1), 200);
    events->setCode(403);
    EXPECT_EQ(sendRequest(1), 403);

    events->setCode(200);
    events->setStatusBody(R"(<apps><app appid="5" unread_count="2"/><app appid="0"/></apps>)");
    kotest::CountDown queried{1};
    std::shared_ptr<ko::KOIMSResponseObject> status;
    eventModule->appCenterQueryAppStatusWithResult([&](const auto& response, const ko::Error&) {
        status = response;
        queried.arrive();
    });
    ASSERT_TRUE(queried.waitFor());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->ackCode(), 200);
    ASSERT_EQ(status->data().size(), 1u);
    EXPECT_EQ(std::any_cast<std::shared_ptr<ko::KoIMSAppCenterAppStatus>>(status->data()[0])->unreadCount, 2);

    auto acks = std::make_shared<ko::KOIMSEventAppCenterReadAckObjects>();
    acks->AppCenters.push_back({1, 5, 3, 100, 0, -1, 0, 0});
    kotest::CountDown acked{1};
    int ackCode = -1;
    eventModule->sendReadAckWithObj(acks, [&](const auto& answer, const ko::Error& error) {
        if (!error && answer) ackCode = answer->getResponseCode();
        acked.arrive();
    });
    ASSERT_TRUE(acked.waitFor());
    EXPECT_EQ(ackCode, 200);

    const auto requests = events->requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].method, "event_request");
    EXPECT_FALSE(requests[0].publicAccount);
    EXPECT_EQ(requests[2].method, "get_latest_appcenters");
    EXPECT_EQ(
        requests[3].body,
        R"(<appcenter_read_ack><ack from="1" to="5" last_read="100" corpid="3"/></appcenter_read_ack>)");

    // A public-account chat's event takes the public-account link.
    kotest::CountDown linked{1};
    client->connectWithPublicAccountWithCookie("cookie", [&](const ko::Error&) { linked.arrive(); });
    ASSERT_TRUE(linked.waitFor());
    EXPECT_EQ(sendRequest(7), 200);
    ASSERT_EQ(events->requests().size(), 5u);
    EXPECT_TRUE(events->requests()[4].publicAccount);

    ASSERT_GE(loopback.server.push(EventResponder::notice("event", "event_notify", {{"type", "1"}},
                                                          R"(<event source="ignored"/>)")),
              1);
    ASSERT_GE(
        loopback.server.push(EventResponder::notice("event", "event_notify", {{"type", "7"}, {"from", "9"}},
                                                    R"(<event source="menu" type="click" key="k"/>)")),
        1);
    const auto notify = observer->waitFor("event_notify");
    ASSERT_TRUE(notify);
    EXPECT_EQ(notify->module(), "event");
    const auto record = std::any_cast<std::shared_ptr<ko::KOIMSEventNotifyObject>>(notify->data());
    EXPECT_EQ(record->source(), "menu");  // the type-1 notice was not passed on
    EXPECT_EQ(record->fromUID(), 9);

    ASSERT_GE(loopback.server.push(EventResponder::notice("appcenter", "appcenter_notify", {},
                                                          R"(<r><notify appid="5" last_update="77"/></r>)")),
              1);
    const auto apps = observer->waitFor("appcenter_notify");
    ASSERT_TRUE(apps);
    const auto appRecord = std::any_cast<std::shared_ptr<ko::KOIMSEventAppCenterObjects>>(apps->data());
    ASSERT_EQ(appRecord->AppCenters.size(), 1u);
    EXPECT_EQ(appRecord->AppCenters[0].lastUpdate, 77);
    ASSERT_GE(loopback.server.push(EventResponder::notice("appcenter", "appcenter_read_ack_notify", {},
                                                          R"(<r><ack from="1" to="5"/></r>)")),
              1);
    EXPECT_TRUE(observer->waitFor("appcenter_read_ack_notify"));
}

TEST_F(KOIMSEventDeviceSessionE2E, ADeviceEventIsAcknowledgedAndAnsweredByItsFuncSeq) {
    devices->setNoticeAttributes({{"res_code", "200"}, {"func_fromuid", "2002"}});
    const auto answer = std::dynamic_pointer_cast<ko::KoBMDeviceEventNotify>(deviceEvent());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->responseType, 200u);
    EXPECT_EQ(answer->fromUid, 2002);
    EXPECT_EQ(answer->funcId, 4u);
    EXPECT_EQ(deviceModule->pendingCount(), 0u);
    ASSERT_EQ(devices->funcSeqs().size(), 1u);
    EXPECT_FALSE(devices->funcSeqs()[0].empty());

    devices->setMode(DeviceResponder::Mode::kRefuse, 15001);
    const auto refused = deviceEvent();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->responseType, 500u);

    // A notice nobody waits for reaches the server events with its error.
    ASSERT_GE(loopback.server.push(ko::imserver::ServerPackets::notification(
                  "device", "3.0", "event_notify", {},
                  R"(<device type="1" func_seq="4000000000" res_code="15001"/>)")),
              1);
    const auto event = observer->waitFor("event_notify");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->module(), "device");
    const auto response = std::any_cast<std::shared_ptr<ko::KoIMSKoDeviceResponse>>(event->data());
    ASSERT_TRUE(response->error());
    EXPECT_EQ(response->error()->code, 15001);
}

}  // namespace
