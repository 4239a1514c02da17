// kotest::LoopbackSession: the core's public session logged in to an
// in-process loopback IM server, for end-to-end tests of whatever rides on
// the session (the business layer's protocol client, the receive converters).
//
// The server knows one account ("alice", uid kLoopbackUser), answers the login
// commands, and acknowledges any other request with code 200 unless a test
// installs its own responders. The session is created through KoCoreEnv with
// the server's port and `extraConfig` merged into the configuration's top
// level (e.g. R"("debug": {"enablepb": 1})").
//
// Thread affinity: construct, log in and destroy on the test thread; the
// server's responders run on its I/O thread.
#pragma once

#include "ImServer.h"
#include "KoCoreEnv.h"
#include "LoginResponders.h"
#include "RequestAcknowledger.h"
#include "RsaHandshakeServer.h"
#include "platform/Deployment.h"
#include "support/RecordingCallbacks.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kotest {

constexpr std::int64_t kLoopbackUser = 10001;

class LoopbackSession {
public:
    LoopbackSession() : server(RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {
        ko::imserver::AccountBook book;
        book.add({"alice", "secret", std::to_string(kLoopbackUser), 200, 200, ""});
        m_responders = ko::imserver::LoginResponders::install(server, book);
        server.setFallbackResponder(ko::imserver::requestAcknowledger());
    }
    ~LoopbackSession() {
        if (session) {
            session->set_notify_callback(nullptr);
            session->set_state_callback(nullptr);
            env.destroySession(session);
        }
        server.stop();
    }
    LoopbackSession(const LoopbackSession&) = delete;
    LoopbackSession& operator=(const LoopbackSession&) = delete;

    // Starts the server, creates and initialises the session with `events` as
    // its event callback, and logs in; false when any step fails.
    bool start(kocore::IEvtCallback* events, const std::string& extraConfig = {}) {
        if (server.start() == 0) return false;
        session = env.createSession(sessionConfig(extraConfig).c_str());
        if (!session || !session->initSession()) return false;
        session->set_notify_callback(events);
        kocore::_LoginInfo_T info;
        info.account = "alice";
        info.password = "secret";
        if (!session->login(&info, &m_login)) return false;
        return m_login.states
            .waitUntil(
                [](const LoginStateRecord& r) { return r.state == kocore::LS_LOGGEDIN && r.err == 200; })
            .has_value();
    }

    // The core configuration that reaches the started server, with
    // `extraConfig` merged into its top level.
    std::string sessionConfig(const std::string& extraConfig = {}) const {
        std::string config = R"({"host": {"host_port": [")" + std::to_string(server.port()) +
                             R"("], "host_name_static": ["127.0.0.1"]})";
        if (!extraConfig.empty()) config += ", " + extraConfig;
        return config + "}";
    }

    // Posts one text packet with a fresh log id.
    bool post(const std::string& text) {
        const kocore::_DirectMessage_T message{text.data(), static_cast<int32_t>(text.size())};
        return session->postMessage(&message, session->next_logid());
    }

    // Declared first: destroyed after the environment and session.
    ko::imserver::ImServer server;
    kocore::KoCoreEnv env;
    kocore::KoCoreSession* session = nullptr;

private:
    std::shared_ptr<ko::imserver::LoginResponders> m_responders;
    // Outlives the session: the core may be returning from it.
    RecordingLoginCallback m_login;
};

}  // namespace kotest
