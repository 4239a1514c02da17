// The whole core through its public boundary only (KoCoreEnv, KoCoreSession
// and the callbacks) against the loopback IM server: login, a post and its
// acknowledgement with the post's log id, a pushed notification, user keys
// handed on before their answer, a forced send failure, a kick-out, silence
// once the event callback is removed, and the teardown.
#include "KoCoreEnv.h"

#include "ImServer.h"
#include "ImServerConnection.h"
#include "LoginResponders.h"
#include "RequestAcknowledger.h"
#include "RsaHandshakeServer.h"
#include "ServerPackets.h"
#include "core/CoreLogCapture.h"
#include "platform/Deployment.h"
#include "support/RecordingCallbacks.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace packets = ko::imserver::ServerPackets;

bool hasState(const kotest::RecordingLoginCallback& callback, kocore::_LoginState_T state, unsigned code) {
    return callback.states
        .waitUntil([&](const kotest::LoginStateRecord& r) { return r.state == state && r.err == code; })
        .has_value();
}

bool hasEvent(const kotest::RecordingEvtCallback& callback, unsigned code) {
    return callback.events.waitUntil([&](const kotest::EventRecord& e) { return e.code == code; })
        .has_value();
}

class KoCoreSessionE2E : public ::testing::Test {
protected:
    KoCoreSessionE2E() : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}

    void SetUp() override {
        ko::imserver::AccountBook book;
        book.add({"alice", "secret", "10001", 200, 200, ""});
        responders = ko::imserver::LoginResponders::install(server, book);
        server.setFallbackResponder(ko::imserver::requestAcknowledger());
        server.setResponder(
            "user", [](ko::imserver::ImServerConnection& c, const ko::imserver::ReceivedFrame& f) {
                const auto request = ko::imserver::ServerRequest::parse(f.packet);
                c.sendPacket(packets::userQuery(request ? request->header.sequence() : 0, "the-user-key"));
            });
        ASSERT_NE(server.start(), 0);
        config = R"({"host": {"host_port": [")" + std::to_string(server.port()) +
                 R"("], "host_name_static": ["127.0.0.1"]}})";
    }
    void TearDown() override { server.stop(); }

    bool post(kocore::KoCoreSession& session, const std::string& text, long long logid) {
        const kocore::_DirectMessage_T message{text.data(), static_cast<int32_t>(text.size())};
        return session.postMessage(&message, logid);
    }

    ko::imserver::ImServer server;
    std::shared_ptr<ko::imserver::LoginResponders> responders;
    std::string config;
    // The callbacks outlive the session: the core may be returning from one.
    kotest::RecordingLoginCallback stateCallback;
    kotest::RecordingLoginCallback loginCallback;
    kotest::RecordingEvtCallback events;
};

TEST_F(KoCoreSessionE2E, LoginPostNotifyKickOutSilenceAndTeardown) {
    kocore::KoCoreEnv env;
    env.initEnv("", kocore::LICT_DESKTOP);
    kocore::KoCoreSession* session = env.createSession(config.c_str());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->initSession());
    ASSERT_TRUE(session->initSession());  // a second init rebuilds the link, one observer registration
    session->set_state_callback(&stateCallback);
    session->set_notify_callback(&events);
    events.setApnInfo("office-wifi");

    kocore::_LoginInfo_T info;
    info.account = "alice";
    info.password = "secret";
    ASSERT_TRUE(session->login(&info, &loginCallback));
    ASSERT_TRUE(hasState(loginCallback, kocore::LS_LOGGEDIN, 200));
    EXPECT_EQ(events.apnQueries.all().front(), "office-wifi");
    EXPECT_GE(events.riskRequests.count(), 1u);

    // A post and its acknowledgement, which carries the post's log id.
    const long long logid = session->next_logid();
    ASSERT_TRUE(post(*session, "msg 1.0 R 501\r\nmethod:send\r\n\r\nhello", logid));
    const auto ack = events.packets.waitUntil(
        [](const kotest::PacketRecord& p) { return p.text.rfind("msg 1.0 A 501", 0) == 0; });
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->logid, logid);

    // A forced failure drops the next post only.
    session->forcesendfail();
    ASSERT_TRUE(post(*session, "msg 1.0 R 502\r\nmethod:send\r\n\r\ndropped", session->next_logid()));
    ASSERT_TRUE(post(*session, "msg 1.0 R 503\r\nmethod:send\r\n\r\nsent", session->next_logid()));
    ASSERT_TRUE(events.packets.waitUntil(
        [](const kotest::PacketRecord& p) { return p.text.rfind("msg 1.0 A 503", 0) == 0; }));
    EXPECT_TRUE(hasEvent(events, kocore::KOCORE_EVT_SEND_FAILED));
    for (const auto& p : events.packets.all()) EXPECT_EQ(p.text.find("A 502"), std::string::npos);

    // A pushed notification.
    ASSERT_EQ(server.push(packets::notification("msg", "1.0", "new_msg", {}, "pushed-body")), 1);
    ASSERT_TRUE(events.packets.waitUntil(
        [](const kotest::PacketRecord& p) { return p.text.find("pushed-body") != std::string::npos; }));

    // A user-query answer: both keys come as event 1000020 before the answer itself.
    ASSERT_TRUE(post(*session, "user 1.0 R 77\r\nmethod:query\r\n\r\n", session->next_logid()));
    ASSERT_TRUE(events.packets.waitUntil(
        [](const kotest::PacketRecord& p) { return p.text.rfind("user 1.0 A 77", 0) == 0; }));
    std::vector<int> keyArgs;
    for (const auto& e : events.events.all())
        if (e.code == kocore::KOCORE_EVT_USER_KEY_CHANGED) keyArgs.push_back(e.arg);
    EXPECT_EQ(keyArgs, (std::vector<int>{0, 1}));

    // Each packet reached the callback once (one observer after the double init).
    std::size_t pushed = 0;
    for (const auto& p : events.packets.all()) pushed += p.text.find("pushed-body") != std::string::npos;
    EXPECT_EQ(pushed, 1u);

    // Kick-out: the state callback hears 418 with the notice.
    ASSERT_EQ(server.push(packets::kickout("login elsewhere", "mac", "1")), 1);
    ASSERT_TRUE(hasState(stateCallback, kocore::LS_UNLOGIN, 418));

    // Once the event callback is removed nothing more reaches it.
    session->set_notify_callback(nullptr);
    const std::size_t packetsBefore = events.packets.count();
    const std::size_t eventsBefore = events.events.count();
    ASSERT_TRUE(post(*session, "msg 1.0 R 504\r\nmethod:send\r\n\r\nafter", session->next_logid()));
    session->quickTestAlive(3);
    std::this_thread::sleep_for(50ms);  // room for a stray report to show up; none may
    EXPECT_EQ(events.packets.count(), packetsBefore);
    EXPECT_EQ(events.events.count(), eventsBefore);

    session->set_state_callback(nullptr);
    env.destroySession(session);
    EXPECT_FALSE(kocore::KoCoreSession::isInitialised());
    env.deinitEnv();
}

TEST_F(KoCoreSessionE2E, QuickTestAliveClampsItsEchoTimeOut) {
    kocore::KoCoreEnv env;
    kocore::KoCoreSession* session = env.createSession(config.c_str());
    ASSERT_TRUE(session->initSession());
    kocore::_LoginInfo_T info;
    info.account = "alice";
    info.password = "secret";
    ASSERT_TRUE(session->login(&info, &loginCallback));
    ASSERT_TRUE(hasState(loginCallback, kocore::LS_LOGGEDIN, 200));
    struct Case {
        int asked;
        const char* line;
    };
    const Case cases[] = {{0, "TimerInterval: 1"},
                          {-5, "TimerInterval: 1"},
                          {7, "TimerInterval: 7"},
                          {99, "TimerInterval: 15"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        kotest::CoreLogCapture log;
        session->quickTestAlive(c.asked);
        const auto end = std::chrono::steady_clock::now() + kotest::kGenerousTimeout;
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < end) {
            for (const auto& line : log.lines())
                seen =
                    seen || (line.find("do quickTestAlive") != std::string::npos && line.ends_with(c.line));
            if (!seen) std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(seen);
    }
    session->logout();
    env.destroySession(session);
}

TEST_F(KoCoreSessionE2E, EveryPacketSizeUpToTheLimitIsQueued) {
    kocore::KoCoreEnv env;
    kocore::KoCoreSession* session = env.createSession(config.c_str());
    ASSERT_TRUE(session->initSession());
    session->set_notify_callback(&events);
    const std::string atLimit(kocore::KoCoreSession::kMaxPostLength, 'x');
    const std::string overLimit(kocore::KoCoreSession::kMaxPostLength + 1, 'x');
    EXPECT_TRUE(post(*session, atLimit, 1));
    EXPECT_FALSE(post(*session, overLimit, 2));
    EXPECT_TRUE(session->postBatchMessage(atLimit.data(), static_cast<int>(atLimit.size()), 3));
    EXPECT_FALSE(session->postBatchMessage(overLimit.data(), static_cast<int>(overLimit.size()), 4));
    // Not logged in: each queued packet is dropped with event 1000010.
    ASSERT_TRUE(events.events.waitFor(2));
    for (const auto& e : events.events.all()) EXPECT_EQ(e.code, kocore::KOCORE_EVT_SEND_FAILED);
    session->set_notify_callback(nullptr);
    env.destroySession(session);
}

}  // namespace
