// The server-kept privacy settings of the preferences over the real IM client
// and core against the loopback server's "user" responder.
#include "Biz/Common/PreferenceManager.h"

#include "Biz/IMS/KOIMSClient.h"
#include "UserResponder.h"
#include "biz/IMS/LoopbackClientLogin.h"
#include "biz/fakes/FakeBusiness.h"
#include "platform/OperationQueue.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

namespace {

using ko::imserver::UserResponder;

class PreferenceManagerSessionE2E : public ::testing::Test {
protected:
    void SetUp() override {
        UserResponder::install(loopback.server, responder);
        ASSERT_NE(loopback.server.start(), 0);
        int loginCode = -1;
        client = kotest::loopbackClient(loopback, timeouts, loginCode);
        ASSERT_EQ(loginCode, 200);
        registry.server()->m_user = kotest::character(4242, 2, "Me");
        registry.server()->m_koServer = client;
        prefs = std::make_shared<ko::PreferenceManager>(registry.imp);
    }
    void TearDown() override {
        if (client) client->shutdown();
        timeouts->waitUntilAllOperationsAreFinished();
    }
    // Runs one server-kept change and returns what its completion got.
    ko::Error run(const std::function<void(ko::PreferenceManager::Completion)>& change) {
        kotest::CountDown done{1};
        ko::Error got{"not called", 1};
        change([&](const ko::Error& error) {
            got = error;
            done.arrive();
        });
        EXPECT_TRUE(done.waitFor());
        return got;
    }
    std::string lastRequestText() const {
        const auto requests = responder->requests();
        if (requests.empty()) return {};
        std::string text = requests.back().firstLine + "\n";
        for (const auto& header : requests.back().headers) text += header + "\n";
        return text + requests.back().body;
    }

    kotest::LoopbackSession loopback;
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 4);
    std::shared_ptr<UserResponder> responder = std::make_shared<UserResponder>();
    std::shared_ptr<ko::KOIMSClient> client;
    kotest::FakeRegistry registry;
    std::shared_ptr<ko::PreferenceManager> prefs;
};

TEST_F(PreferenceManagerSessionE2E, FriendlyLevelAnsweredOkCompletesWithoutError) {
    const auto error = run([&](auto done) { prefs->updateFriendlyLevel(3, std::move(done)); });
    EXPECT_FALSE(error) << error.describe();
    EXPECT_NE(lastRequestText().find("friendly_level=\"3\""), std::string::npos) << lastRequestText();
}

TEST_F(PreferenceManagerSessionE2E, RefusedSettingCompletesWithTheClientError) {
    responder->script("set", {UserResponder::Script::kCode, 403, ""});
    auto error = run([&](auto done) { prefs->updateFriendlyLevel(1, std::move(done)); });
    EXPECT_EQ(error.domain, "com.zanto.ko");
    EXPECT_EQ(error.code, -1);
    EXPECT_TRUE(error.userInfo.empty());

    error = run([&](auto done) { prefs->updateTmsgPolicy(2, std::move(done)); });
    EXPECT_EQ(error, ko::Error("com.zanto.ko", -1));
    EXPECT_NE(lastRequestText().find("tmsg_policy=\"2\""), std::string::npos) << lastRequestText();
    EXPECT_FALSE(ko::UserDefaults::standard().object("4242"));
}

}  // namespace
