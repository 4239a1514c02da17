// The core's callbacks as the IM client receives them: login answers, state
// changes, device facts, the Wi-Fi name and network detection results. The
// fake core calls every one of them from its own thread.
#include "Biz/IMS/KOIMSClient.h"

#include "Biz/IMS/KOIMSPacket.h"
#include "Biz/IMS/KoIMSVerifyCodeInfo.h"
#include "Biz/Session/LoginInfo.h"
#include "Biz/Util/DataIMNET.h"
#include "Biz/Util/Environment.h"
#include "Biz/interfaces/ILoginManager.h"
#include "FakeCoreSession.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "platform/ManualClock.h"
#include "platform/OperationQueue.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace {

class KOIMSBridgeTestLoginManager final : public ko::ILoginManager {
public:
    std::uint64_t generateSBaseMsgId() override { return 0; }
    std::int64_t loginType() const override { return 101; }
};

// A login result whose texts live as long as the fixture.
struct KOIMSBridgeTestResult {
    kocore::_LoginAckExtension_T ext;
    kocore::_VerifyCode_T verify{"http://v/img", "1700", "60", "abcd"};
    kocore::_KickoutNotify_T kickout{"kickout", "3", "2", "true", 0};
    kocore::_LoginResult_T result;
    KOIMSBridgeTestResult() {
        result.imid = "10001";
        result.server_time = "1600000000";
        result.zantoer = 1;
        result.visible_ip = 0x7f000001;
        result.logid = 4242;
        ext.ztuss_login = "cookie";
        ext.ptoken = "p";
        ext.stoken = "s";
        ext.lidtype = "7";
        ext.account = "alice@corp";
        ext.kouss = "uss";
        ext.acc_token = "acc";
    }
    const kocore::_LoginResult_T* withExt() {
        result.ext = &ext;
        return &result;
    }
};

struct KOIMSBridgeTestAnswer {
    kotest::CountDown done{1};
    std::atomic<int> calls{0};
    std::shared_ptr<const ko::KoIMSLoginInfo> info;
    ko::Error error;
    ko::KOIMServer::LoginResult callback() {
        return [this](std::shared_ptr<const ko::KoIMSLoginInfo> i, const ko::Error& e) {
            info = std::move(i);
            error = e;
            ++calls;
            done.arrive();
        };
    }
};

class KOIMSCallbackBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ko::KOIMSClient::Parts parts;
        parts.core = core;
        parts.statistics = statistics;
        parts.loginManager = std::make_shared<KOIMSBridgeTestLoginManager>();
        parts.timeoutClock = clock;
        parts.timeoutQueue = timeouts;
        client = ko::KOIMSClient::create(std::move(parts));
        client->setConfig("{}");
        client->setUserStateChangeBlock([this](const ko::KOIMSUserStateChange& change) {
            std::lock_guard lock(m_lock);
            reports.push_back(change);
        });
    }
    void TearDown() override {
        session->waitIdle();
        timeouts->waitUntilAllOperationsAreFinished();
        client.reset();
    }
    void login(KOIMSBridgeTestAnswer& answer, kocore::_LoginState_T state, unsigned int err,
               const kocore::_LoginResult_T* result) {
        client->connectWithLoginInfo(ko::LoginInfo{}, answer.callback());
        session->answerLogin(state, err, result);
        session->waitIdle();
    }
    std::vector<ko::KOIMSUserStateChange> reported() {
        std::lock_guard lock(m_lock);
        return reports;
    }
    // A request left pending, to see whether a report fails it.
    std::shared_ptr<std::atomic<int>> pendingRequest() {
        auto failures = std::make_shared<std::atomic<int>>(0);
        auto packet = std::make_shared<ko::KOIMSPacket>();
        packet->addCmdLine("msg", 77, false, 65537);
        client->sendPacket(packet, [failures](const std::shared_ptr<ko::KOIMSPacket>&, const ko::Error& e) {
            if (e.code == -100) ++*failures;
        });
        return failures;
    }

    std::shared_ptr<kotest::FakeCoreSession> session = std::make_shared<kotest::FakeCoreSession>();
    std::shared_ptr<kotest::FakeKOIMSCore> core = std::make_shared<kotest::FakeKOIMSCore>(session);
    std::shared_ptr<kotest::FakeStatisticManager> statistics =
        std::make_shared<kotest::FakeStatisticManager>();
    std::shared_ptr<ko::ManualClock> clock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 4);
    std::shared_ptr<ko::KOIMSClient> client;
    KOIMSBridgeTestResult result;
    std::mutex m_lock;
    std::vector<ko::KOIMSUserStateChange> reports;
};

TEST_F(KOIMSCallbackBridgeTest, SuccessfulLoginCompletesWithTheRecordAndCode200) {
    KOIMSBridgeTestAnswer answer;
    login(answer, kocore::LS_LOGGEDIN, 200, result.withExt());
    ASSERT_EQ(answer.calls.load(), 1);
    EXPECT_EQ(answer.error.domain, "com.zanto");
    EXPECT_EQ(answer.error.code, 200);
    ASSERT_TRUE(answer.info);
    EXPECT_EQ(answer.info->imid, 10001u);
    EXPECT_EQ(answer.info->zantoer, 1u);
    EXPECT_EQ(answer.info->visibleIp, 0x7f000001u);
    EXPECT_EQ(answer.info->lidType, 7);
    EXPECT_EQ(answer.info->ztuss, "cookie");
    EXPECT_EQ(answer.info->koUss, "uss");
    EXPECT_EQ(answer.info->accToken, "acc");
    EXPECT_EQ(answer.info->account, "alice@corp");
    EXPECT_TRUE(client->serverConnected());
    EXPECT_EQ(client->getCurrentUserID(), 10001);
    EXPECT_TRUE(client->getZantoer());
    EXPECT_EQ(client->serverClock().getLoginTime(), 1600000000u);
    ASSERT_EQ(statistics->callsOf("recordLastLoginLogId").size(), 1u);
    EXPECT_EQ(statistics->callsOf("recordLastLoginLogId")[0].args[0], 4242);

    // A second answer finds no completion.
    session->answerLogin(kocore::LS_LOGGEDIN, 200, result.withExt());
    session->waitIdle();
    EXPECT_EQ(answer.calls.load(), 1);
}

TEST_F(KOIMSCallbackBridgeTest, LoginAnswerTable) {
    struct Case {
        const char* name;
        kocore::_LoginState_T state;
        unsigned int err;
        bool withExt, withVerify, withHints;
        int code;
        bool hasInfo, verifyInError, alarm;
    };
    const Case cases[] = {
        {"verify code 405", kocore::LS_UNLOGIN, 405, false, true, false, 405, false, true, false},
        {"verify code 410 without a record", kocore::LS_UNLOGIN, 410, false, false, false, 410, false, true,
         false},
        {"200 with state 2 is a mismatch", kocore::LS_RETRYING, 200, true, false, false, 100001, true, false,
         false},
        {"refused with hints", kocore::LS_UNLOGIN, 402, true, false, true, 402, true, false, true},
        {"refused without the extension", kocore::LS_UNLOGIN, 402, false, false, false, 402, false, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KOIMSBridgeTestResult r;
        r.result.v_code = c.withVerify ? &r.verify : nullptr;
        if (c.withHints) {
            r.ext.fail_hint = "wrong password";
            r.ext.hint_url = "http://help";
            r.ext.need_real_name = "1";
        }
        const auto before = statistics->callsOf("sendLoginAlarmLogByStage").size();
        KOIMSBridgeTestAnswer answer;
        login(answer, c.state, c.err, c.withExt ? r.withExt() : &r.result);
        ASSERT_EQ(answer.calls.load(), 1);
        EXPECT_EQ(answer.error.domain, "com.zanto");
        EXPECT_EQ(answer.error.code, c.code);
        EXPECT_EQ(static_cast<bool>(answer.info), c.hasInfo);
        EXPECT_FALSE(client->serverConnected());
        const auto verify = answer.error.userInfo.find(ko::kKOIMSVerifyCodeNeededKey);
        EXPECT_EQ(verify != answer.error.userInfo.end(), c.verifyInError);
        if (c.verifyInError) {
            const auto record = ko::KoIMSVerifyCodeInfo::fromJson(*verify);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->url, c.withVerify ? "http://v/img" : "");
            EXPECT_EQ(record->code, c.withVerify ? "abcd" : "");
        }
        if (c.hasInfo) {
            EXPECT_EQ(answer.info->imid, 0u);  // hints only
            EXPECT_EQ(answer.info->failHint, c.withHints ? "wrong password" : "");
            EXPECT_EQ(answer.info->hintUrl, c.withHints ? "http://help" : "");
            EXPECT_EQ(answer.info->hint_need_real_name, c.withHints ? "1" : "");
        }
        const auto alarms = statistics->callsOf("sendLoginAlarmLogByStage");
        EXPECT_EQ(alarms.size() - before, c.alarm ? 1u : 0u);
        if (c.alarm) {
            EXPECT_EQ(alarms.back().args, (nlohmann::ordered_json{"login", nullptr, "login error", c.err}));
        }
    }
}

TEST_F(KOIMSCallbackBridgeTest, FailedLoginRecordsTheConnectionStatistics) {
    session->connectionStat = R"({"alarm_info": {"ip": "1.2.3.4"}, "other": 1})";
    KOIMSBridgeTestAnswer answer;
    login(answer, kocore::LS_UNLOGIN, 402, &result.result);
    const auto recorded = statistics->callsOf("recordKocoreLoginInfo");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].args[0], (nlohmann::ordered_json{{"ip", "1.2.3.4"}}));
    client->saveConnectionData(false);
    ASSERT_EQ(statistics->callsOf("sendLoginKocoreAlarmLog").size(), 1u);
    EXPECT_EQ(statistics->callsOf("sendLoginKocoreAlarmLog")[0].args[0]["other"], 1);
    session->connectionStat = "not json";
    client->saveConnectionData(false);
    EXPECT_EQ(statistics->callsOf("sendLoginKocoreAlarmLog").size(), 1u);
}

TEST_F(KOIMSCallbackBridgeTest, StateMatrixWhileConnected) {
    KOIMSBridgeTestAnswer answer;
    login(answer, kocore::LS_LOGGEDIN, 200, result.withExt());
    std::vector<std::optional<ko::KOIMSUserStateChange>> delays;
    client->setOfflineDelayBlock(
        [&](const std::optional<ko::KOIMSUserStateChange>& c) { delays.push_back(c); });
    const auto pending = pendingRequest();

    session->reportState(kocore::LS_RETRYING, 0, nullptr);
    session->reportState(kocore::LS_RETRYCOUNTING, 5, nullptr);
    session->waitIdle();
    EXPECT_TRUE(reported().empty());
    ASSERT_EQ(delays.size(), 1u);
    ASSERT_TRUE(delays[0]);
    EXPECT_EQ(delays[0]->state, kocore::LS_OFFLINE);
    EXPECT_EQ(delays[0]->error, 5u);
    EXPECT_EQ(delays[0]->offlineDelay, true);
    EXPECT_TRUE(client->serverConnected());
    EXPECT_EQ(pending->load(), 0);
    EXPECT_EQ(client->pendingCount(), 1u);

    // Back online while the delay runs: the delay ends and the report says so.
    client->setInOfflineDelayState([] { return true; });
    result.result.imid = "10002";
    session->reportState(kocore::LS_LOGGEDIN, 200, result.withExt());
    session->waitIdle();
    ASSERT_EQ(delays.size(), 2u);
    EXPECT_FALSE(delays[1]);
    ASSERT_EQ(reported().size(), 1u);
    const auto online = reported()[0];
    EXPECT_EQ(online.state, kocore::LS_LOGGEDIN);
    EXPECT_EQ(online.offlineDelay, true);
    ASSERT_TRUE(online.loginInfo);
    EXPECT_EQ(online.loginInfo->imid, 10002u);
    EXPECT_EQ(client->getCurrentUserID(), 10002);
}

TEST_F(KOIMSCallbackBridgeTest, KickoutFailsPendingRequestsAndReportsThreeMembers) {
    KOIMSBridgeTestAnswer answer;
    login(answer, kocore::LS_LOGGEDIN, 200, result.withExt());
    const auto pending = pendingRequest();
    result.result.kickout = &result.kickout;
    session->reportState(kocore::LS_OFFLINE, 418, &result.result);
    session->waitIdle();
    EXPECT_EQ(pending->load(), 1);
    EXPECT_FALSE(client->serverConnected());
    EXPECT_EQ(client->serverClock().getLoginTime(), 0u);
    ASSERT_EQ(reported().size(), 1u);
    const auto change = reported()[0];
    EXPECT_EQ(change.state, kocore::LS_OFFLINE);
    EXPECT_EQ(change.error, 418u);
    EXPECT_FALSE(change.offlineDelay.has_value());
    EXPECT_FALSE(change.loginInfo);
    ASSERT_TRUE(change.kickout);
    EXPECT_EQ(change.kickout->reason(), 3);
    EXPECT_EQ(change.kickout->fromPlatform(), 2);
    EXPECT_TRUE(change.kickout->clearAcc());
}

TEST_F(KOIMSCallbackBridgeTest, OfflineWithoutADelayHookOrConnectionIsReported) {
    struct Case {
        const char* name;
        bool connected;
        kocore::_LoginState_T state;
        std::int32_t reportedState;
        bool offlineHandled;
    };
    const Case cases[] = {
        {"3 while connected, no hook", true, kocore::LS_RETRYCOUNTING, kocore::LS_OFFLINE, true},
        {"2 while not connected", false, kocore::LS_RETRYING, kocore::LS_RETRYING, true},
        {"0", false, kocore::LS_UNLOGIN, kocore::LS_UNLOGIN, true},
        {"6 logging", true, kocore::LS_LOGGING, kocore::LS_LOGGING, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(m_lock);
            reports.clear();
        }
        client->setServerConnected(c.connected);
        const auto pending = pendingRequest();
        session->reportState(c.state, 9, nullptr);
        session->waitIdle();
        ASSERT_EQ(reported().size(), 1u);
        EXPECT_EQ(reported()[0].state, c.reportedState);
        EXPECT_EQ(reported()[0].error, 9u);
        EXPECT_EQ(reported()[0].offlineDelay, false);
        EXPECT_EQ(pending->load(), c.offlineHandled && c.connected ? 1 : 0);
        client->cleanSendCache();
    }
}

TEST_F(KOIMSCallbackBridgeTest, RiskSlotsAreFilledFromTheEnvironment) {
    kocore::risk_params params{};
    session->runOnCoreThread([&] { session->events()->onRiskInfoRequired(&params); });
    session->waitIdle();
    const auto text = [](const char* slot) { return slot ? std::string(slot) : std::string("<null>"); };
    EXPECT_EQ(text(params.lt), "101");
    EXPECT_EQ(text(params.mac), ko::Environment::getMacAddress());
    EXPECT_EQ(text(params.os_version), ko::Environment::getOsVersion());
    EXPECT_EQ(text(params.mem_size), std::to_string(ko::Environment::getMemorySize()));
    const std::string wifi = ko::Environment::getWiFiSSID();
    EXPECT_EQ(text(params.wifi), wifi);
    EXPECT_EQ(text(params.wifi_ssid), ko::DataIMNET::base64Encoded(wifi));
    EXPECT_FALSE(text(params.model).empty());
    for (const char* untouched : {params.imei, params.storage, params.app_version, params.cuid, params.brand,
                                  params.net, params.size, params.wifi_bssid})
        EXPECT_EQ(untouched, nullptr);
}

TEST_F(KOIMSCallbackBridgeTest, ApnInfoIsTheWiFiNameOrEmpty) {
    const std::string wifi = ko::Environment::getWiFiSSID();
    EXPECT_EQ(session->events()->onApnInfo(), wifi.empty() ? "empty" : wifi);
}

TEST_F(KOIMSCallbackBridgeTest, NetDetectResultsGoToTheStatistics) {
    auto* callback = core->netDetectCallback();
    ASSERT_NE(callback, nullptr);
    callback->reportNetStatus(R"({"items": [1]})");
    callback->reportNetStatus("{broken");
    const auto sent = statistics->callsOf("sendStatisticLogByHttp");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].args, (nlohmann::ordered_json{"cmd", {{"items", {1}}}, false}));
    client->startNetDetect(R"({"x": 1})");
    const auto calls = core->calls();
    EXPECT_EQ(calls.back(), R"(netDetect:{"x": 1})");
}

}  // namespace
