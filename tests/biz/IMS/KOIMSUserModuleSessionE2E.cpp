// The "user" module over the real IM client and core against the in-process
// loopback server's "user" responder: login-ready answers, the status data
// paged over the public-account link, pushed notices reaching the observer.
#include "Biz/IMS/KOIMSUserModule.h"

#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSEventImpl.h"
#include "Biz/IMS/KoIMSUserKickoutResponse.h"
#include "Biz/IMS/KoIMSUserRequests.h"
#include "Biz/IMS/KoIMSUserResponses.h"
#include "Biz/interfaces/KOIMSObserver.h"
#include "LoopbackClientLogin.h"
#include "RecordingIMSObserver.h"
#include "UserResponder.h"
#include "platform/OperationQueue.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using ko::imserver::UserResponder;

class KOIMSUserModuleSessionE2E : public ::testing::Test {
protected:
    void SetUp() override {
        UserResponder::install(loopback.server, responder);
        ASSERT_NE(loopback.server.start(), 0);
        int loginCode = -1;
        client = kotest::loopbackClient(loopback, timeouts, loginCode);
        ASSERT_EQ(loginCode, 200);
        client->setObserver(observer);
        module = client->userModule();
        ASSERT_TRUE(module);
    }
    void TearDown() override {
        if (client) client->shutdown();
        timeouts->waitUntilAllOperationsAreFinished();
    }

    kotest::LoopbackSession loopback;
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 4);
    std::shared_ptr<UserResponder> responder = std::make_shared<UserResponder>();
    std::shared_ptr<kotest::RecordingIMSObserver> observer = std::make_shared<kotest::RecordingIMSObserver>();
    std::shared_ptr<ko::KOIMSClient> client;
    std::shared_ptr<ko::KOIMSUserModule> module;
};

TEST_F(KOIMSUserModuleSessionE2E, LoginReadyAnswersAreJudged) {
    struct Row {
        UserResponder::Script script;
        int ackCode;
        int errorCode;  // 0: none
    };
    const std::vector<Row> rows = {
        {{UserResponder::Script::kCode, 200, ""}, 200, 0},
        {{UserResponder::Script::kCode, 403, ""}, 403, 403},
        {{UserResponder::Script::kNoCode, 0, ""}, -1, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.ackCode);
        responder->script("login_ready", row.script);
        auto request = std::make_shared<ko::KoIMSLoginReadyRequest>();
        request->setStatus(1);
        request->setLocaleID(2052);
        request->setImversion("1,0,0,0");
        request->setPcCode("pc");
        request->setAbility(7455);
        request->setPubAbility(true);
        kotest::CountDown done{1};
        std::shared_ptr<ko::KOIMSResponseObject> response;
        ko::Error error;
        module->userLoginReadyWithParam(
            request, [&](const std::shared_ptr<ko::KOIMSResponseObject>& r, const ko::Error& e) {
                response = r;
                error = e;
                done.arrive();
            });
        ASSERT_TRUE(done.waitFor());
        ASSERT_TRUE(response) << error.describe();
        EXPECT_EQ(response->ackCode(), row.ackCode);
        EXPECT_EQ(error.code, row.errorCode);
        if (row.errorCode) {
            EXPECT_EQ(error.domain, "com.zanto.ko.server.login_ready");
        }
    }
    // What the server read, line by line.
    const auto requests = responder->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].firstLine.substr(0, 11), "user 3.0 R ");
    ASSERT_GE(requests[0].headers.size(), 2u);
    EXPECT_EQ(requests[0].headers[0], "method:login_ready");
    EXPECT_EQ(requests[0].headers[1], "uid:" + std::to_string(kotest::kLoopbackUser));
    EXPECT_EQ(
        requests[0].body,
        "<login><user status=\"1\" localeid=\"2052\" imversion=\"1,0,0,0\" pc_code=\"pc\" ability=\"7455\"/>"
        "</login>");
    EXPECT_FALSE(requests[0].publicAccount);
}

TEST_F(KOIMSUserModuleSessionE2E, StatusDataIsPagedOverThePublicAccountLink) {
    kotest::CountDown linked{1};
    client->connectWithPublicAccountWithCookie("cookie", [&](const ko::Error&) { linked.arrive(); });
    ASSERT_TRUE(linked.waitFor());
    responder->setStatusPages(
        {{"1", {true, "p2", {"a", "b"}}}, {"p2", {true, "p3", {"c"}}}, {"p3", {false, "", {"d"}}}});
    std::shared_ptr<ko::KoIMSUserQueryStatusDataResponse> response;
    ko::Error error;
    module->userQueryStatusDataWithLastQtid(
        "", "md5", [&](const std::shared_ptr<ko::KoIMSUserQueryStatusDataResponse>& r, const ko::Error& e) {
            response = r;
            error = e;
        });
    ASSERT_TRUE(response);
    EXPECT_FALSE(error) << error.describe();
    std::vector<std::string> keys;
    for (const auto& event : response->events()) keys.push_back(event->key().value_or(""));
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c", "d"}));
    const auto requests = responder->requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests) {
        EXPECT_TRUE(request.publicAccount);
        EXPECT_EQ(request.headers[0], "method:query_status_data");
    }
    EXPECT_NE(requests[2].body.find("qtid=\"p3\""), std::string::npos);
}

TEST_F(KOIMSUserModuleSessionE2E, PushedNoticesReachTheObserver) {
    ASSERT_GE(loopback.server.push(
                  UserResponder::notice("kickout", {"reason:3", "from_plat:2", "clear_acc:1"}, "")),
              1);
    const auto kickout = observer->waitFor("kickout");
    ASSERT_TRUE(kickout);
    EXPECT_EQ(kickout->module(), "user");
    const auto notice = std::any_cast<std::shared_ptr<ko::KoIMSUserKickoutResponse>>(kickout->data());
    EXPECT_EQ(notice->reason(), 3);
    EXPECT_EQ(notice->fromPlatform(), 2);
    EXPECT_TRUE(notice->clearAcc());

    ASSERT_GE(
        loopback.server.push(UserResponder::notice(
            "set_data_notify", {}, "<data><field name=\"group.assistant.switcher\" value=\"0\"/></data>")),
        1);
    const auto setData = observer->waitFor("set_data_notify");
    ASSERT_TRUE(setData);
    const auto fields =
        std::any_cast<std::shared_ptr<ko::KoIMSUserSetDataNotify>>(setData->data())->changedFieldList();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0]->filedName(), "group.assistant.switcher");
    EXPECT_EQ(fields[0]->value(), "0");
}

}  // namespace
