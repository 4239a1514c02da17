// The login master end to end: the real server manager and socket link
// against the loopback IM server with its account table, the automata on a
// relay thread of their own. Covers the verification code, account
// conflicts, kick-outs, a heartbeat time-out and its reconnection, network
// changes, cancel, the user-query keys, the second-platform login and a
// long run of dropped connections.
#include "dispatcher/LoginMaster.h"

#include "IMNetManager/IMNetManager.h"
#include "IMNetManager/KoServerManager.h"
#include "ImServer.h"
#include "ImServerConnection.h"
#include "LoginResponders.h"
#include "RsaHandshakeServer.h"
#include "ServerPackets.h"
#include "core/TransportTestKit.h"
#include "platform/Deployment.h"
#include "records/DataCenter.h"
#include "relay/IoContextRelay.h"
#include "support/RecordingCallbacks.h"
#include "support/Waiters.h"
#include "transport/KoCoreConfig.h"
#include "util/UserKeyCodec.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

using kocore::LoginMaster;
using kotest::LoginStateRecord;
using namespace std::chrono_literals;
namespace packets = ko::imserver::ServerPackets;

// Stands where the dispatcher will: socket events and packets of the server
// manager go to the login master; what it leaves goes to `delivered`.
class LoginStageRouter final : public kocore::KoServerManagerDelegate {
public:
    explicit LoginStageRouter(LoginMaster& master) : m_master(master) {}
    kotest::RecordLog<std::string> delivered;
    kotest::RecordLog<uint32_t> dataResults;
    kotest::RecordLog<int> connected;  // the fast-login flag of each connection

    void imEngineWillConnect(kocore::KoServerManager*, unsigned int) override {}
    void imEngineDidConnectWithError(kocore::KoServerManager*, unsigned int result, int fast) override {
        if (result == 200) {
            connected.add(fast);
            m_master.onNetworkEvent(LoginMaster::kSocketConnected, fast);
        } else {
            m_master.onNetworkEvent(LoginMaster::kSocketConnectFailed, 0);
        }
    }
    void imEngineDidDisconnect(kocore::KoServerManager*, unsigned int) override {
        m_master.onNetworkEvent(LoginMaster::kSocketDisconnected, 0);
    }
    void handleNotifyPacket(unsigned char* data, unsigned long len, long long logid) override {
        const uint32_t r = m_master.onNetworkData(data, static_cast<unsigned>(len), logid);
        dataResults.add(r);
        if (r != LoginMaster::kConsumed) delivered.add(std::string(reinterpret_cast<char*>(data), len));
    }
    void socketHeartbeatTimeOut() override { m_master.onNetworkEvent(LoginMaster::kHeartbeatTimeOut, 0); }
    void socketReceiveNotifycation(int code, int, unsigned char*, int) override {
        const bool login2X =
            kocore::DataCenter::loginReq().read([](const auto& r) { return r.targetserver != 0; });
        if (login2X && code == static_cast<int>(kocore::KOCORE_EVT_PUBLIC_LOGIN_OK))
            m_master.onNetworkEvent(LoginMaster::kLogin2XConnected, 0);
        if (login2X && code == static_cast<int>(kocore::KOCORE_EVT_PUBLIC_LOGIN_FAILED))
            m_master.onNetworkEvent(LoginMaster::kLogin2XFailed, 0);
    }

private:
    LoginMaster& m_master;
};

class LoginMasterE2E : public ::testing::Test {
protected:
    LoginMasterE2E() : server(kotest::RsaHandshakeServer::fromDeployment(ko::Deployment::instance())) {}

    void SetUp() override {
        ko::imserver::AccountBook book;
        book.add({"alice", "secret", "10001", 200, 200, ""});
        book.add({"carol", "pw", "10003", 200, 200, "2468"});
        book.add({"dave", "pw", "10004", ko::imserver::Account::kSilence, 200, ""});
        book.add({"erin", "pw", "10005", 441, 200, ""});
        responders = ko::imserver::LoginResponders::install(server, book);
        ASSERT_NE(server.start(), 0);
        ASSERT_TRUE(kocore::KoCoreConfig::instance()->load(R"({"host": {"host_port": [")" +
                                                           std::to_string(server.port()) +
                                                           R"("], "host_name_static": ["127.0.0.1"]}})"));
        ASSERT_TRUE(kocore::KoCoreConfig::instance()->set_retrylogin_interval("1", 5));
        kocore::DataCenter::instance()->setCacheHostName("");
        kocore::DataCenter::extension().update([](kocore::LoginAckExtension& e) { e.ClearSession(); });

        timings.retrySecond = 20ms;
        timings.linkSecond = 20ms;
        master = std::make_shared<LoginMaster>(relay, timings);
        ASSERT_TRUE(master->init());
        master->set_callback(&stateCallback);
        router = std::make_unique<LoginStageRouter>(*master);
        kocore::KoServerManager* manager = kocore::IMNetManager::GetKoServer();
        manager->setLinkSecondLengths(timings.linkSecond, timings.raceSecond);
        manager->Setup();
        manager->addDelegate(router.get());
    }
    void TearDown() override {
        kocore::IMNetManager::GetKoServer()->removeDelegate(router.get());
        kocore::IMNetManager::DestoryKoServer();
        relayThread.stop();
        master.reset();
        server.stop();
    }

    void login(const char* account, const char* password, bool automatic = false, const char* code = nullptr,
               kotest::RecordingLoginCallback* callback = nullptr) {
        kocore::_VerifyCode_T typed{"", "", "", code};
        kocore::_LoginInfo_T info;
        info.account = account;
        info.password = password;
        info.auto_login = automatic ? 1 : 0;
        info.v_code = code ? &typed : nullptr;
        ASSERT_TRUE(master->login(&info, callback ? callback : &loginCallback));
    }
    // Forgets the link's session, so the next connect runs the whole
    // handshake and the login commands instead of a fast login.
    static void forgetSession() {
        kocore::DataCenter::extension().update([](kocore::LoginAckExtension& e) { e.ClearSession(); });
    }
    // Whether the callback got at least n reports of this brief form, waiting for them.
    static bool countOf(const kotest::RecordingLoginCallback& callback, const std::string& what,
                        std::size_t n) {
        const auto end = std::chrono::steady_clock::now() + kotest::kGenerousTimeout;
        do {
            std::size_t seen = 0;
            for (const auto& r : callback.states.all()) seen += brief(r) == what;
            if (seen >= n) return true;
            std::this_thread::sleep_for(2ms);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }
    bool loggedIn(kotest::RecordingLoginCallback& callback) { return countOf(callback, "LOGGEDIN:200", 1); }
    // What the login and state callbacks heard, for a failure's message.
    std::string history() const {
        std::string text = "login callback:";
        for (const auto& r : loginCallback.states.all()) text += " " + brief(r);
        text += "; state callback:";
        for (const auto& r : stateCallback.states.all()) text += " " + brief(r);
        return text;
    }

    ko::imserver::ImServer server;
    std::shared_ptr<ko::imserver::LoginResponders> responders;
    kotest::IoThread relayThread;
    kocore::IoContextRelay relay{relayThread.io()};
    kocore::LoginTimings timings;
    std::shared_ptr<LoginMaster> master;
    std::unique_ptr<LoginStageRouter> router;
    kotest::RecordingLoginCallback stateCallback;
    kotest::RecordingLoginCallback loginCallback;

    // A callback of one more login. It lives as long as the fixture: the relay
    // may still be returning from a report when the test has seen it.
    kotest::RecordingLoginCallback& newCallback() { return moreCallbacks.emplace_back(); }
    std::list<kotest::RecordingLoginCallback> moreCallbacks;
};

TEST_F(LoginMasterE2E, LogsInWithVerifyAndLoginCommands) {
    login("alice", "secret");
    ASSERT_TRUE(loggedIn(loginCallback));
    const auto result = loginCallback.states.all().back().result;
    ASSERT_TRUE(result && result->ext);
    EXPECT_EQ(result->imid, "10001");
    EXPECT_EQ(result->ext->sessionid.size(), 37u);
    EXPECT_TRUE(countOf(stateCallback, "LOGGING:200", 1));
    EXPECT_TRUE(master->isLoggedIn());
    const auto records = responders->records.all();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].method, "verify");
    EXPECT_EQ(records[1].method, "login");

    master->logout();
    EXPECT_TRUE(countOf(stateCallback, "UNLOGIN:200", 1));
    EXPECT_TRUE(responders->records.waitUntil([](const auto& r) { return r.method == "logout"; }));
}

TEST_F(LoginMasterE2E, VerificationCodeIsAskedForAndAWrongOneIsRefused) {
    login("carol", "pw");
    ASSERT_TRUE(countOf(loginCallback, "UNLOGIN:405", 1)) << history();
    const auto asked = loginCallback.states.all().back().result;
    ASSERT_TRUE(asked && asked->v_code);

    kotest::RecordingLoginCallback& wrong = newCallback();
    login("carol", "pw", false, "1111", &wrong);
    EXPECT_TRUE(countOf(wrong, "UNLOGIN:410", 1));

    kotest::RecordingLoginCallback& again = newCallback();
    login("carol", "pw", false, nullptr, &again);
    ASSERT_TRUE(countOf(again, "UNLOGIN:405", 1));
    kotest::RecordingLoginCallback& right = newCallback();
    login("carol", "pw", false, "2468", &right);
    EXPECT_TRUE(loggedIn(right));
}

TEST_F(LoginMasterE2E, AccountConflictEndsAManualLoginAndRetriesAnAutomaticOne) {
    login("erin", "pw");
    EXPECT_TRUE(countOf(loginCallback, "UNLOGIN:441", 1));
    kotest::RecordingLoginCallback& automatic = newCallback();
    forgetSession();
    login("erin", "pw", true, nullptr, &automatic);
    EXPECT_TRUE(countOf(automatic, "RETRYCOUNTING:441", 1));
    master->logout();
}

TEST_F(LoginMasterE2E, KickOutWhileLoggedInOrLoggingIn) {
    struct Case {
        const char* account;
        bool automatic;
        const char* waitFor;  // the state before the kick-out
    };
    const Case cases[] = {
        {"alice", false, "LOGGEDIN:200"},
        {"dave", false, "LOGGING:200"},  // verify never answered: still logging in
        {"dave", true, "RETRYING:200"},
    };
    std::size_t kicked = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.account) + (c.automatic ? " automatic" : " manual"));
        kotest::RecordingLoginCallback& callback = newCallback();
        const int connectedBefore = server.connectedCount();
        forgetSession();
        login(c.account, c.account == std::string("alice") ? "secret" : "pw", c.automatic, nullptr,
              &callback);
        if (std::string(c.waitFor) == "LOGGEDIN:200") {
            ASSERT_TRUE(loggedIn(callback));
            stateCallback.states.clear();
        } else {
            ASSERT_TRUE(countOf(stateCallback, c.waitFor, 1));
            ASSERT_TRUE(responders->records.waitUntil(
                [&](const auto& r) { return r.method == "verify" && r.connection > connectedBefore; }));
        }
        ASSERT_EQ(server.push(packets::kickout("login elsewhere", "mac", "1")), 1);
        // While logged in the login's own callback is used up: the state callback hears it.
        const bool wasLoggedIn = std::string(c.waitFor) == "LOGGEDIN:200";
        const kotest::RecordingLoginCallback& told = wasLoggedIn ? stateCallback : callback;
        ASSERT_TRUE(countOf(told, "UNLOGIN:418", 1));
        const auto result = told.states.all().back().result;
        ASSERT_TRUE(result && result->kickout);
        EXPECT_EQ(result->kickout->reason, "login elsewhere");
        EXPECT_EQ(result->kickout->from_plat, "mac");
        ++kicked;
        EXPECT_EQ(master->getLoginStatus(), +kocore::ConnectState::Unlogin);
    }
    EXPECT_EQ(kicked, 3u);
}

TEST_F(LoginMasterE2E, HeartbeatTimeOutReconnects) {
    ko::imserver::HandshakeScript script;
    script.s4.keepAlive = 2;
    script.echoHeartbeats = false;
    server.setScript(script);
    login("alice", "secret");
    ASSERT_TRUE(loggedIn(loginCallback));
    ASSERT_TRUE(countOf(stateCallback, "RETRYCOUNTING:100001", 1));
    script.echoHeartbeats = true;
    server.setScript(script);
    EXPECT_TRUE(countOf(stateCallback, "RETRYING:200", 1));
    EXPECT_TRUE(countOf(stateCallback, "LOGGEDIN:200", 1));
}

TEST_F(LoginMasterE2E, NetworkLostAndBack) {
    login("alice", "secret");
    ASSERT_TRUE(loggedIn(loginCallback));
    master->networkChanged(kocore::NETWORK_DISCONNECTED);
    ASSERT_TRUE(countOf(stateCallback, "OFFLINE:100001", 1));
    EXPECT_FALSE(master->isLoggedIn());
    master->networkChanged(kocore::NETWORK_CONNECTED);
    EXPECT_TRUE(countOf(stateCallback, "RETRYING:200", 1));
    EXPECT_TRUE(countOf(stateCallback, "LOGGEDIN:200", 1));
    EXPECT_EQ(master->connectFsm()->retryCount(), 0);
}

TEST_F(LoginMasterE2E, CancelWhileAwaitingTheCode) {
    login("carol", "pw");
    ASSERT_TRUE(countOf(loginCallback, "UNLOGIN:405", 1)) << history();
    master->cancel();
    EXPECT_TRUE(countOf(stateCallback, "UNLOGIN:465", 1));
    EXPECT_EQ(master->getLoginStatus(), +kocore::ConnectState::Unlogin);
}

TEST_F(LoginMasterE2E, UserQueryAnswerHandsOnBothKeys) {
    server.setResponder(
        "user", [](ko::imserver::ImServerConnection& c, const ko::imserver::ReceivedFrame& f) {
            const auto request = ko::imserver::ServerRequest::parse(f.packet);
            c.sendPacket(packets::userQuery(request ? request->header.sequence() : 0, "the-user-key"));
        });
    login("alice", "secret");
    ASSERT_TRUE(loggedIn(loginCallback));
    const std::string query = "user 1.0 R 77\r\nmethod:query\r\n\r\n";
    kocore::IMNetManager::GetKoServer()->sendData(reinterpret_cast<const unsigned char*>(query.data()),
                                                  static_cast<int>(query.size()), kocore::MDT_IM_SERVER, 1);
    ASSERT_TRUE(router->dataResults.waitUntil([](uint32_t r) { return r == LoginMaster::kUserKeysStored; }));
    const kocore::KeyInfo keys = kocore::DataCenter::keyinfo().get();
    EXPECT_EQ(kocore::DecodeKey_M1(keys.userquerykey1), "the-user-key");
    EXPECT_EQ(keys.userquerykey0, kocore::EncodeKey_M0("the-user-key"));
    EXPECT_TRUE(router->delivered.waitFor(1));  // the answer itself still reaches the application
}

TEST_F(LoginMasterE2E, SecondPlatformLogin) {
    for (bool accepted : {true, false}) {
        SCOPED_TRACE(accepted);
        ko::imserver::HandshakeScript script;
        script.acceptPublicAccountLogin = accepted;
        server.setScript(script);
        stateCallback.states.clear();
        const std::size_t before = router->connected.count();
        const std::string data = "second-platform-token";
        ASSERT_TRUE(master->login2X(data.data(), static_cast<int>(data.size())));
        ASSERT_TRUE(countOf(stateCallback, "RETRYING:200", 1));
        ASSERT_TRUE(router->connected.waitFor(before + 1));  // the link restarted for the second platform
        ASSERT_TRUE(master->loginToPublicAccount("pa-cookie", 9, 0));
        EXPECT_TRUE(countOf(stateCallback, accepted ? "LOGGEDIN:200" : "RETRYCOUNTING:404", 1));
        master->logout();
        const auto end = std::chrono::steady_clock::now() + kotest::kGenerousTimeout;
        while (master->getLoginStatus() != +kocore::ConnectState::Unlogin &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        ASSERT_EQ(master->getLoginStatus(), +kocore::ConnectState::Unlogin);
    }
}

// The server drops the link 100 times in a row; each time the client retries
// after its (shortened) wait and logs back in by fast login.
class LoginMasterReconnectSlow : public LoginMasterE2E {};

TEST_F(LoginMasterReconnectSlow, LogsBackInAfterEveryDrop) {
    login("alice", "secret");
    ASSERT_TRUE(loggedIn(loginCallback));
    constexpr int kDrops = 100;
    for (int i = 1; i <= kDrops; ++i) {
        server.dropConnections();
        ASSERT_TRUE(countOf(stateCallback, "LOGGEDIN:200", static_cast<std::size_t>(i))) << "drop " << i;
    }
    EXPECT_TRUE(master->isLoggedIn());
    std::size_t retries = 0;
    for (const auto& r : stateCallback.states.all()) retries += brief(r) == "RETRYCOUNTING:100001";
    EXPECT_EQ(retries, static_cast<std::size_t>(kDrops));
}

}  // namespace
