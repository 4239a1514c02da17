// Profiles, presence, the nudge and the endpoint query through the real IM
// client and core against the in-process loopback server, with a second link
// of the core's socket as the other user or as the user's other machine
// (one IM client per process).
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSContactModule.h"
#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KOIMSSecurityModules.h"
#include "Biz/Util/DataIMNET.h"
#include "Biz/Util/LFCGzipUtility.h"
#include "ContactResponder.h"
#include "IMNetManager/KoSocket.h"
#include "LoopbackClientLogin.h"
#include "RecordingIMSObserver.h"
#include "SecondLinkDelegate.h"
#include "UserResponder.h"
#include "platform/OperationQueue.h"
#include "records/DataCenter.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using ko::imserver::ContactResponder;

class KOIMSContactSessionE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ko::imserver::UserResponder::install(loopback.server,
                                             std::make_shared<ko::imserver::UserResponder>());
        ContactResponder::install(loopback.server, contacts);
        contacts->setProfile("10002", {{"nickname", "bob"}, {"status", "1"}, {"cli_version", "6.2"}});
        ASSERT_NE(loopback.server.start(), 0);
        int loginCode = -1;
        client = kotest::loopbackClient(loopback, timeouts, loginCode);
        ASSERT_EQ(loginCode, 200);
        client->setObserver(observer);
        contact = std::dynamic_pointer_cast<ko::KOIMSContactModule>(client->moduleForWord("contact"));
        ASSERT_TRUE(contact);
    }
    void TearDown() override {
        second.close();
        if (client) client->shutdown();
        timeouts->waitUntilAllOperationsAreFinished();
    }

    // Opens the second link and enters it in the directory as `uid` on `device`.
    void openSecondLink(const std::string& uid, const std::string& device) {
        ASSERT_TRUE(second.open(loopback.server, {0, uid, "second", device}));
    }
    int sendOnSecondLink(const std::string& packet) { return second.send(packet); }
    std::optional<std::string> secondLinkReceived(const std::string& prefix) {
        return second.received(prefix);
    }

    kotest::LoopbackSession loopback;
    std::shared_ptr<ContactResponder> contacts = std::make_shared<ContactResponder>();
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 4);
    std::shared_ptr<kotest::RecordingIMSObserver> observer = std::make_shared<kotest::RecordingIMSObserver>();
    std::shared_ptr<ko::KOIMSClient> client;
    std::shared_ptr<ko::KOIMSContactModule> contact;
    kotest::SecondLink second;
};

TEST_F(KOIMSContactSessionE2E, ProfileQueryAndChangeNotice) {
    kotest::CountDown done{1};
    std::shared_ptr<ko::KoIMSContactResponse> response;
    ko::KOIMSConQueryObject query;
    query.uids = std::vector<std::int64_t>{10002, 10009};
    contact->contactQureyWithParam(query, [&](const auto& r, const ko::Error& e) {
        EXPECT_FALSE(e) << e.describe();
        response = r;
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    ASSERT_TRUE(response);
    EXPECT_EQ(response->ackCode(), 200);
    ASSERT_EQ(response->data().size(), 1u);
    const auto bob = std::any_cast<std::shared_ptr<ko::KoIMSContactResult>>(response->data()[0]);
    EXPECT_EQ(bob->imid, 10002);
    EXPECT_EQ(bob->nickname, "bob");
    EXPECT_EQ(bob->cli_ver, "6.2");

    contacts->changeProfile(loopback.server, "10002", {{"nickname", "bobby"}});
    const auto event = observer->waitFor("notify");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->module(), "contact");
    const auto record = std::any_cast<std::shared_ptr<ko::KoIMSContactResult>>(event->data());
    EXPECT_EQ(record->nickname, "bobby");
    EXPECT_EQ(record->changedProperties, (std::vector<std::string>{"nickname"}));
}

TEST_F(KOIMSContactSessionE2E, AnotherMachineOfTheUserIsNotLocal) {
    openSecondLink(std::to_string(kotest::kLoopbackUser), "6.1.0|other-machine");
    if (HasFatalFailure()) return;
    contacts->announceDevices(loopback.server, std::to_string(kotest::kLoopbackUser));
    const auto event = observer->waitFor("multi_client_notify");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->module(), "komulitclient");
    const auto response = std::any_cast<std::shared_ptr<ko::KOIMSResponseObject>>(event->data());
    ASSERT_FALSE(response->error());
    bool sawOther = false;
    for (const auto& any : response->data()) {
        const auto device = std::any_cast<std::shared_ptr<ko::KoIMSConDeviceResouce>>(any);
        EXPECT_EQ(device->platform, 4);
        if (device->device == "6.1.0|other-machine") {
            sawOther = true;
            EXPECT_FALSE(device->isLocal);
        }
    }
    EXPECT_TRUE(sawOther);

    kotest::CountDown done{1};
    std::shared_ptr<ko::KOIMSResponseObject> devices;
    contact->contactQureyOnlineDeviceWithResult([&](const auto& r, const ko::Error&) {
        devices = r;
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    ASSERT_TRUE(devices);
    EXPECT_GE(devices->data().size(), 1u);
}

TEST_F(KOIMSContactSessionE2E, NudgeBothWays) {
    openSecondLink("10002", "bob-box");
    if (HasFatalFailure()) return;
    auto cm = std::dynamic_pointer_cast<ko::KOIMSCmModule>(client->moduleForWord("cm"));
    ASSERT_TRUE(cm);
    ko::KoIMSBlkRequestObject nudge;
    nudge.uid = kotest::kLoopbackUser;
    nudge.from = kotest::kLoopbackUser;
    nudge.chatType = 1;
    nudge.to = 10002;
    kotest::CountDown done{1};
    ko::Error error{"unset", 1};
    cm->queryBlkWithParam(nudge, [&](const ko::Error& e) {
        error = e;
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    EXPECT_FALSE(error) << error.describe();
    const auto received = secondLinkReceived("cm ");
    ASSERT_TRUE(received);
    EXPECT_NE(received->find("method:blk"), std::string::npos);
    EXPECT_NE(received->find("from:10001"), std::string::npos);

    ko::KOIMSPacket back;
    back.addCmdLine("cm", 3, false, 1);
    back.addHeader("method", "blk");
    for (const auto& [name, value] : std::vector<std::pair<const char*, std::int64_t>>{
             {"uid", 10002}, {"from", 10002}, {"sub_id", 0}, {"type", 1}, {"to", kotest::kLoopbackUser}})
        back.addLonglongHeader(name, value);
    ASSERT_GT(sendOnSecondLink(back.getPacketBuffer()), 0);
    const auto event = observer->waitFor("blk");
    ASSERT_TRUE(event);
    const auto notice = std::any_cast<std::shared_ptr<ko::KoIMSBlkNotifyObject>>(event->data());
    EXPECT_EQ(notice->from, 10002);
    EXPECT_EQ(notice->chatType, 1);
}

TEST_F(KOIMSContactSessionE2E, EndpointQueryAndVerifyRoundTrips) {
    contacts->setEndpointBody(ko::DataIMNET::base64Encoded(
        *ko::LFCGzipUtility::gzipData(R"({"updateTime":1700000000,"endpoints":[{"host":"a"}]})")));
    auto kodns = std::dynamic_pointer_cast<ko::KOIMSKoDNSModule>(client->moduleForWord("kodns"));
    auto security = std::dynamic_pointer_cast<ko::KOIMSSecurityModule>(client->moduleForWord("security"));
    ASSERT_TRUE(kodns && security);
    kotest::CountDown done{2};
    std::optional<nlohmann::ordered_json> endpoints;
    std::shared_ptr<ko::KOIMSSecurityResult> challenge;
    kodns->queryKoDNSFromServer(ko::KOIMSKoDNSQueryRequest(5), [&](const auto& data, const ko::Error& e) {
        EXPECT_FALSE(e) << e.describe();
        endpoints = data;
        done.arrive();
    });
    auto verify = ko::KOIMSSecurityObject::securityObjectWithVerifyCodeType(4);
    verify.lid = "alice";
    security->securityVerifyWithParam(verify, [&](const auto& r, const ko::Error&) {
        challenge = r;
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    ASSERT_TRUE(endpoints);
    EXPECT_EQ((*endpoints)["endpoints"][0]["host"], "a");
    ASSERT_TRUE(challenge);
    EXPECT_EQ(challenge->ackCode(), 200);
    EXPECT_FALSE(challenge->error());
}

}  // namespace
