// The recording doubles that the core's end-to-end tests rely on: they copy,
// order and hand over records across threads, and answer as scripted.
#include "support/RecordingCallbacks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using kotest::RecordingEvtCallback;
using kotest::RecordingLogCallback;
using kotest::RecordingLoginCallback;
using kotest::RecordingNetDetectCallback;

TEST(RecordingCallbacksTest, WaitForSeesRecordsAddedOnOtherThreads) {
    RecordingEvtCallback evt;
    constexpr int kThreads = 4, kPerThread = 250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&evt, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string text = "packet " + std::to_string(t) + "/" + std::to_string(i);
                evt.notify(text.data(), static_cast<int>(text.size()), t * 1000 + i);
            }
        });
    }
    // Waits while the threads are still writing.
    const auto last = evt.packets.waitFor(kThreads * kPerThread);
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(last);

    std::set<long long> ids;
    for (const auto& p : evt.packets.all()) {
        ids.insert(p.logid);
        EXPECT_EQ(p.text, "packet " + std::to_string(p.logid / 1000) + "/" + std::to_string(p.logid % 1000));
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kThreads * kPerThread));
}

TEST(RecordingCallbacksTest, WaitsEndWithNulloptWhenNothingComes) {
    RecordingLoginCallback login;
    EXPECT_FALSE(login.states.waitFor(1, 20ms));
    EXPECT_FALSE(login.states.waitFor(0, 20ms));
    login.notify(kocore::LS_LOGGING, 200, nullptr);
    EXPECT_FALSE(login.waitForState(kocore::LS_LOGGEDIN, 20ms));
    EXPECT_TRUE(login.waitForState(kocore::LS_LOGGING, 20ms));
}

TEST(RecordingCallbacksTest, WaitUntilWakesOnALaterMatch) {
    RecordingLoginCallback login;
    std::thread relay([&login] {
        login.notify(kocore::LS_LOGGING, 200, nullptr);
        login.notify(kocore::LS_UNLOGIN, 100001, nullptr);
        login.notify(kocore::LS_LOGGEDIN, 200, nullptr);
    });
    const auto state = login.waitForState(kocore::LS_LOGGEDIN);
    relay.join();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->err, 200u);
    EXPECT_FALSE(state->result);
    EXPECT_EQ(login.states.count(), 3u);
}

TEST(RecordingCallbacksTest, LoginResultIsCopiedDeeply) {
    RecordingLoginCallback login;
    {
        std::string imid = "12345", sessionBytes("s\0id", 4), account = "bob";
        kocore::_VerifyCode_T code{"https://v/u", "1", "60", nullptr};
        kocore::_KickoutNotify_T kickout{"kick", "other device", "mac", nullptr, 77};
        kocore::_LoginAckExtension_T ext;
        ext.keep_alive = 30;
        ext.sessionid = sessionBytes.data();
        ext.sessionidlength = 4;
        ext.cache_port = 1863;
        ext.account = account.c_str();
        kocore::_LoginResult_T result;
        result.ack_code = 200;
        result.imid = imid.c_str();
        result.port = 443;
        result.v_code = &code;
        result.kickout = &kickout;
        result.ext = &ext;
        result.logid = 0x300015;
        login.notify(kocore::LS_LOGGEDIN, 200, &result);
        imid.assign("XXXXX");  // the core's memory changes after the call
        account.assign("XXX");
    }
    const auto state = login.states.waitFor(1);
    ASSERT_TRUE(state && state->result);
    const auto& r = *state->result;
    EXPECT_EQ(r.ack_code, 200);
    EXPECT_EQ(r.imid, "12345");
    EXPECT_EQ(r.server_time, "");  // null reads as empty
    EXPECT_EQ(r.port, 443);
    EXPECT_EQ(r.logid, 0x300015);
    ASSERT_TRUE(r.v_code && r.kickout && r.ext);
    EXPECT_EQ(r.v_code->v_url, "https://v/u");
    EXPECT_EQ(r.v_code->v_code, "");
    EXPECT_EQ(r.kickout->reason, "other device");
    EXPECT_EQ(r.kickout->logid, 77);
    EXPECT_EQ(r.ext->keep_alive, 30);
    EXPECT_EQ(r.ext->sessionid, std::string("s\0id", 4));
    EXPECT_EQ(r.ext->cache_port, 1863);
    EXPECT_EQ(r.ext->account, "bob");
}

TEST(RecordingCallbacksTest, EventsKeepCodeArgAndBytes) {
    RecordingEvtCallback evt;
    evt.onError(kocore::KOCORE_EVT_SEND_FAILED, 0, nullptr, 0);
    evt.onError(kocore::KOCORE_EVT_USER_KEY_CHANGED, 1, "k\0y!", 4);
    evt.onDnsLookup("10.0.0.1junk", 8, 443);
    const auto events = evt.events.all();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].code, 1000010u);
    EXPECT_TRUE(events[0].dataIsNull);
    EXPECT_EQ(events[1].arg, 1);
    EXPECT_EQ(events[1].data, std::string("k\0y!", 4));
    EXPECT_FALSE(events[1].dataIsNull);
    const auto dns = evt.dnsAnswers.waitFor(1);
    ASSERT_TRUE(dns);
    EXPECT_EQ(dns->ip, "10.0.0.1");
    EXPECT_EQ(dns->port, 443);
}

TEST(RecordingCallbacksTest, ScriptedAnswers) {
    RecordingEvtCallback evt;
    EXPECT_EQ(evt.onApnInfo(), "empty");
    evt.setApnInfo("office-wifi");
    EXPECT_EQ(evt.onApnInfo(), "office-wifi");
    EXPECT_EQ(evt.apnQueries.all(), (std::vector<std::string>{"empty", "office-wifi"}));

    evt.setRiskInfo({{&kocore::risk_params::model, "PC"}, {&kocore::risk_params::reso, "1920*1080"}});
    kocore::risk_params params{};
    evt.onRiskInfoRequired(&params);
    EXPECT_STREQ(params.model, "PC");
    EXPECT_STREQ(params.reso, "1920*1080");
    EXPECT_EQ(params.imei, nullptr);
    evt.onRiskInfoRequired(&params);  // arrives filled this time
    EXPECT_EQ(evt.riskRequests.all(), (std::vector<bool>{true, false}));
}

TEST(RecordingCallbacksTest, LogLinesByLevelAndNetReports) {
    RecordingLogCallback log;
    std::thread core([&log] {
        log.d("dbg", 3);
        log.i("caller: login", 13);
        log.w("warn", 4);
        log.e("error: 100001", 13);
    });
    ASSERT_TRUE(log.waitForText("100001"));
    core.join();
    EXPECT_EQ(log.texts(1), std::vector<std::string>{"caller: login"});
    EXPECT_EQ(log.texts(3), std::vector<std::string>{"error: 100001"});
    EXPECT_TRUE(log.contains("warn"));
    EXPECT_FALSE(log.contains("password"));

    RecordingNetDetectCallback net;
    net.reportNetStatus(R"({"cmd":"ping"})");
    net.reportNetStatus(nullptr);
    EXPECT_EQ(net.reports.all(), (std::vector<std::string>{R"({"cmd":"ping"})", ""}));
}

}  // namespace
