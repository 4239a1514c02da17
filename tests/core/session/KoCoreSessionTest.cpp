// The session as a gate: every operation refused while no session is
// initialised, the illegal destination refused before the gate, the
// environment's log sink and its version lines.
#include "KoCoreEnv.h"

#include "core/CoreLogCapture.h"
#include "support/RecordingCallbacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

bool logged(const kotest::CoreLogCapture& log, const std::string& fragment) {
    for (const auto& line : log.lines())
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

// Each gated operation, called with harmless arguments; true when it
// answered its zero value.
struct GatedCall {
    const char* name;
    std::function<bool(kocore::KoCoreSession&)> call;
};

std::vector<GatedCall> gatedCalls() {
    static kotest::RecordingLoginCallback loginCallback;
    static kotest::RecordingEvtCallback events;
    static const kocore::_LoginInfo_T info{"alice", "secret"};
    static const std::string text = "msg 1.0 R 1\r\n\r\n";
    static const kocore::_DirectMessage_T message{text.data(), static_cast<int32_t>(text.size())};
    using S = kocore::KoCoreSession;
    return {
        {"deinitSession", [](S& s) { return !s.deinitSession(); }},
        {"set_state_callback",
         [](S& s) {
             s.set_state_callback(&loginCallback);
             return true;
         }},
        {"set_notify_callback",
         [](S& s) {
             s.set_notify_callback(&events);
             return true;
         }},
        {"clearIpCache", [](S& s) { return s.clearIpCache() == 0; }},
        {"relocateIp", [](S& s) { return s.relocate_ip("{}") == 0; }},
        {"login", [](S& s) { return !s.login(&info, &loginCallback); }},
        {"logout", [](S& s) { return !s.logout(); }},
        {"cancelLogin", [](S& s) { return !s.cancelLogin(); }},
        {"goOffline", [](S& s) { return !s.goOffline(); }},
        {"postMessage", [](S& s) { return !s.postMessage(&message, 1); }},
        {"postMessageWithType",
         [](S& s) { return !s.postMessageWithType(&message, kocore::MDT_IM_SERVER, 1); }},
        {"postBatchMessage", [](S& s) { return !s.postBatchMessage(text.data(), 4, 1); }},
        {"loginToPublicAccount", [](S& s) { return !s.loginToPublicAccount("c", 1, 1); }},
        {"login2X", [](S& s) { return !s.login2X("d", 1); }},
        {"networkChanged",
         [](S& s) {
             s.networkChanged(kocore::NETWORK_CONNECTED);
             return true;
         }},
        {"sendKeepAlive",
         [](S& s) {
             s.sendKeepAlive();
             return true;
         }},
        {"quickTestAlive",
         [](S& s) {
             s.quickTestAlive(3);
             return true;
         }},
        {"dnsLookup",
         [](S& s) {
             s.dnsLookup("localhost", 9, 1);
             return true;
         }},
        {"setIpV6Enable",
         [](S& s) {
             s.setIpV6Enable(true);
             return true;
         }},
        {"dumpSelf",
         [](S& s) {
             s.dumpSelf();
             return true;
         }},
        {"forcesendfail",
         [](S& s) {
             s.forcesendfail();
             return true;
         }},
        {"encryptData",
         [](S& s) {
             char out[32];
             return s.encryptData("ab", 2, kocore::MDT_IM_SERVER, out, 32, 0) == 0;
         }},
        {"decryptData",
         [](S& s) {
             char out[32];
             return s.decryptData("ab", 2, kocore::MDT_USER_KEY, out, 32, 0) == 0;
         }},
        {"get_connection_stat", [](S& s) { return s.get_connection_stat() == nullptr; }},
        {"get_LastSuccessConnectInfo", [](S& s) { return s.get_LastSuccessConnectInfo() == nullptr; }},
        {"get_ips_stat", [](S& s) { return s.get_ips_stat() == nullptr; }},
        {"set_retrylogin_interval", [](S& s) { return !s.set_retrylogin_interval("1,2", 5); }},
    };
}

void expectAllRefused(kocore::KoCoreSession& session) {
    for (const GatedCall& c : gatedCalls()) {
        SCOPED_TRACE(c.name);
        kotest::CoreLogCapture log;
        EXPECT_TRUE(c.call(session));
        EXPECT_TRUE(
            logged(log, std::string("KoCoreSession not inited ignore, (KoCoreSession::") + c.name + ")"));
    }
}

TEST(KoCoreSessionTest, EveryOperationIsRefusedBeforeInitAndAfterDeinit) {
    kocore::KoCoreSession session;
    expectAllRefused(session);
    const long long first = session.next_logid();
    EXPECT_NE(session.next_logid(), first);
    EXPECT_NE(session.seq(), session.seq());

    ASSERT_TRUE(session.initSession());
    EXPECT_TRUE(kocore::KoCoreSession::isInitialised());
    ASSERT_TRUE(session.deinitSession());
    expectAllRefused(session);
}

TEST(KoCoreSessionTest, IllegalDestinationIsRefusedBeforeTheGate) {
    kocore::KoCoreSession session;
    const std::string text = "x";
    const kocore::_DirectMessage_T message{text.data(), 1};
    kotest::CoreLogCapture log;
    EXPECT_FALSE(session.postMessageWithType(&message, static_cast<kocore::_MessageDestinationType>(11), 1));
    EXPECT_TRUE(logged(log, "illegal destination, message not post!!!"));
    EXPECT_FALSE(logged(log, "not inited ignore"));
}

TEST(KoCoreSessionTest, RetryIntervalsNeedText) {
    kocore::KoCoreSession session;
    ASSERT_TRUE(session.initSession());
    kotest::CoreLogCapture log;
    EXPECT_FALSE(session.set_retrylogin_interval("", 5000));
    EXPECT_FALSE(session.set_retrylogin_interval(nullptr, 0));
    EXPECT_TRUE(logged(log, "jsoncfg is NULL"));
    session.deinitSession();
}

TEST(KoCoreSessionTest, LogSinkHearsTheVersionLinesFirst) {
    kocore::KoCoreEnv env;
    kotest::RecordingLogCallback sink;
    env.set_log_callback(&sink);
    const auto lines = sink.lines.all();
    ASSERT_GE(lines.size(), 3u);
    const std::string expected[] = {"1.0.0.61ad456", "master-61ad456", "ed7330e"};
    const std::size_t lengths[] = {14, 15, 8};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].level, 1);
        EXPECT_EQ(lines[i].text.size(), lengths[i]);
        EXPECT_EQ(std::string(lines[i].text.c_str()), expected[i]);
    }
    env.set_log_callback(nullptr);
}

TEST(KoCoreSessionTest, DestroyingAnotherPointerStillTearsDownTheHeldSession) {
    kocore::KoCoreEnv env;
    kocore::KoCoreSession* session = env.createSession("");
    ASSERT_TRUE(session->initSession());
    kocore::KoCoreSession stranger;  // a second session object clears the process-wide flag
    EXPECT_FALSE(kocore::KoCoreSession::isInitialised());
    ASSERT_TRUE(session->initSession());
    env.destroySession(&stranger);
    EXPECT_FALSE(kocore::KoCoreSession::isInitialised());
}

}  // namespace
