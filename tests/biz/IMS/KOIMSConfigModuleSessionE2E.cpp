// The "config" module over the real IM client and core against the
// in-process loopback server's configuration responder: the answer as text
// and, with conversion on, as envelopes; the tag travelling back each time.
#include "Biz/IMS/KOIMSConfigModule.h"

#include "Biz/IMS/KOIMSClient.h"
#include "Biz/IMS/KOIMSResponseObject.h"
#include "DynamicConfigResponder.h"
#include "LoopbackClientLogin.h"
#include "platform/OperationQueue.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;
using ko::imserver::DynamicConfigAnswer;
using ko::imserver::DynamicConfigScript;

class KOIMSConfigModuleSessionE2E : public ::testing::Test {
protected:
    void start(const std::string& extraConfig) {
        loopback.server.setFallbackResponder(ko::imserver::dynamicConfigResponder(script));
        ASSERT_NE(loopback.server.start(), 0);
        int loginCode = -1;
        client = kotest::loopbackClient(loopback, timeouts, loginCode, extraConfig);
        ASSERT_EQ(loginCode, 200);
        module = client->configModule();
        ASSERT_TRUE(module);
    }
    void TearDown() override {
        if (client) client->shutdown();
        timeouts->waitUntilAllOperationsAreFinished();
    }

    // One round trip: the response (null on a transport error).
    std::shared_ptr<ko::KOIMSResponseObject> fetch() {
        kotest::CountDown done{1};
        std::shared_ptr<ko::KOIMSResponseObject> response;
        ko::Error error;
        module->configGetDynamicConfig(
            [&](const std::shared_ptr<ko::KOIMSResponseObject>& r, const ko::Error& e) {
                response = r;
                error = e;
                done.arrive();
            });
        EXPECT_TRUE(done.waitFor());
        EXPECT_FALSE(error) << error.describe();
        return response;
    }
    static Json dictionary(const ko::KOIMSResponseObject& response, std::size_t index) {
        return index < response.data().size() ? std::any_cast<Json>(response.data()[index]) : Json();
    }

    kotest::LoopbackSession loopback;
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 4);
    std::shared_ptr<DynamicConfigScript> script = std::make_shared<DynamicConfigScript>();
    std::shared_ptr<ko::KOIMSClient> client;
    std::shared_ptr<ko::KOIMSConfigModule> module;
};

TEST_F(KOIMSConfigModuleSessionE2E, TextAnswersAreReadAndTheirTagIsSentBack) {
    DynamicConfigAnswer answer;
    answer.ctag = "v1";
    answer.textBody = R"(<config><GroupFile switch="1"/><tarn max_user_file_size="9"/><voip/></config>)";
    script->set(answer);
    start({});
    if (HasFatalFailure()) return;

    auto response = fetch();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->ackCode(), 200);
    EXPECT_EQ(dictionary(*response, 0),
              (Json{{"switch", "1"}, {"max_file_size", "1073741824"}, {"pic_size", "5242880"}}));
    EXPECT_EQ(dictionary(*response, 1)["max_user_file_size"], "9");
    EXPECT_EQ(dictionary(*response, 2).size(), 22u);
    EXPECT_EQ(dictionary(*response, 2)["media_server_ip_list"], "127.0.0.1");  // the test deployment's
    EXPECT_EQ(module->cTag(), "v1");

    answer.ctag.clear();
    answer.textBody = "<config><groupfile";
    script->set(answer);
    response = fetch();
    ASSERT_TRUE(response);
    ASSERT_TRUE(response->error());
    EXPECT_EQ(response->error()->code, -1);
    EXPECT_TRUE(response->data().empty());
    EXPECT_EQ(module->cTag(), "");
    fetch();
    EXPECT_EQ(script->requestTags(), (std::vector<std::string>{"", "v1", ""}));
}

TEST_F(KOIMSConfigModuleSessionE2E, EnvelopeAnswersArriveAsTheSameDictionaries) {
    DynamicConfigAnswer answer;
    answer.ctag = "v2";
    answer.config.mutable_groupfile()->set_switch_(1);
    answer.config.mutable_groupfile()->set_max_file_size(5242880);
    script->set(answer);
    start(R"("debug": {"enablepb": 1})");
    if (HasFatalFailure()) return;

    const auto response = fetch();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->ackCode(), 200);
    EXPECT_FALSE(response->error());
    EXPECT_EQ(dictionary(*response, 0),
              (Json{{"switch", "1"}, {"max_file_size", "5242880"}, {"pic_size", "5242880"}}));
    EXPECT_EQ(module->cTag(), "v2");
    fetch();
    EXPECT_EQ(script->requestTags(), (std::vector<std::string>{"", "v2"}));
    bool sawEnvelope = false;
    for (const auto& frame : loopback.server.frames.all())
        sawEnvelope = sawEnvelope || frame.header.nIsPb != 0;
    EXPECT_TRUE(sawEnvelope);
}

}  // namespace
