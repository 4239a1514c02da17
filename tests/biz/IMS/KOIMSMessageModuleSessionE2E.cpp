// A chat message from the business layer to the server and back: the "msg"
// module writes "msg_request", the IM client carries it over the real core's
// link to the loopback server's "msg" responder, and the answer's server ids
// come back through the client's "dataQueue" to the module's completion.
#include "Biz/IMS/KOIMSMessageModule.h"

#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSMsgRequestObject.h"
#include "Biz/IMS/KOIMSMsgRequestResponse.h"
#include "Biz/Session/LoginInfo.h"
#include "MsgResponder.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::int64_t kServerMs = 1'700'000'000'777;

TEST(KOIMSMessageModuleSessionE2E, MessageRequestCrossesTheClientAndItsServerIdsComeBack) {
    kotest::LoopbackSession loopback;
    auto responder = std::make_shared<ko::imserver::MsgResponder>([] { return kServerMs; });
    responder->setSessionUser(kotest::kLoopbackUser);
    ko::imserver::MsgResponder::install(loopback.server, responder);
    ASSERT_NE(loopback.server.start(), 0);

    const auto client = ko::KOIMSClient::create();
    client->setConfig(loopback.sessionConfig());
    ko::LoginInfo form;
    form.accountId = "alice";
    form.loginPassword = "secret";
    form.loginToken = "token";
    kotest::CountDown loggedIn{1};
    client->connectWithLoginInfo(form, [&](std::shared_ptr<const ko::KoIMSLoginInfo>, const ko::Error& e) {
        if (e.code == 200) loggedIn.arrive();
    });
    ASSERT_TRUE(loggedIn.waitFor());
    const auto module = client->messageModule();
    ASSERT_TRUE(module);

    auto request = std::make_shared<ko::KOIMSMsgRequestObject>();
    request->setChatType(1);
    request->setToUID(2002);
    request->setTime(1700000000000);
    request->setBaseMsgID(11);
    request->setMsgID(12);
    request->setBody("<msg><txt c=\"over the wire\"/></msg>");

    kotest::CountDown done{1};
    std::shared_ptr<ko::KOIMSMsgRequestResponse> response;
    ko::Error error;
    module->messageMsgRequestWithParam(
        request, [&](const std::shared_ptr<ko::KOIMSMsgRequestResponse>& r, const ko::Error& e) {
            response = r;
            error = e;
            done.arrive();
        });
    ASSERT_TRUE(done.waitFor());
    ASSERT_TRUE(response) << error.describe();
    EXPECT_EQ(response->ackCode(), 200);
    EXPECT_EQ(response->sBasemsgid(), kServerMs << 20);
    EXPECT_EQ(response->sMsgid2(), 1);
    EXPECT_EQ(responder->acceptedCount(), 1);
    EXPECT_EQ(client->pendingCount(), 0u);

    // The server read the module's packet as it was written.
    const auto frames = loopback.server.frames.all();
    const auto sent = std::find_if(frames.begin(), frames.end(), [](const ko::imserver::ReceivedFrame& f) {
        return f.kind == ko::imserver::ReceivedFrame::kData && f.commandWord() == "msg";
    });
    ASSERT_NE(sent, frames.end());
    EXPECT_NE(sent->packet.find("method:msg_request\r\n"), std::string::npos);
    EXPECT_NE(sent->packet.find("<txt c=\"over the wire\"/>"), std::string::npos);
    client->shutdown();
}

}  // namespace
