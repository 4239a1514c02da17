// The server session manager over the real IM client and core against the
// in-process loopback IM server, with the user's real encrypted database and
// fakes for the neighbouring subsystems: a first login and login_ready, a
// second login of the run, login_ready failing or unanswered, a kick-off that
// clears the saved password, a manual disconnect, and a dropped link that
// reconnects and hands events to the new console.
#include "Biz/DB/ZTDatabaseUpdater.h"
#include "Biz/DB/ZTKoDatabasePool.h"
#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Session/KoServerManager.h"
#include "ServerPackets.h"
#include "UserResponder.h"
#include "biz/fakes/FakeServerSession.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "platform/ManualClock.h"
#include "platform/NotificationCenter.h"
#include "platform/OperationQueue.h"
#include "support/LogCapture.h"
#include "support/LoopbackSession.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

using ko::KoServerManager;
using ko::imserver::UserResponder;

// Waits up to 30 s for a condition that other threads make true.
template <class Predicate>
bool koServerManagerE2EWaitUntil(Predicate predicate) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Status changes as the port reports them: {previous, new}.
class KoServerManagerE2EStatusLog {
public:
    void add(int previous, int next) {
        {
            std::lock_guard lock(m_lock);
            m_changes.emplace_back(previous, next);
        }
        m_changed.notify_all();
    }
    bool waitFor(int status) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(30),
                                  [&] { return !m_changes.empty() && m_changes.back().second == status; });
    }
    // Waits for a change to `status` at or after change number `from`.
    bool waitForChangeTo(int status, std::size_t from) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            for (std::size_t i = from; i < m_changes.size(); ++i)
                if (m_changes[i].second == status) return true;
            return false;
        });
    }
    std::vector<std::pair<int, int>> changes() {
        std::lock_guard lock(m_lock);
        return m_changes;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<int, int>> m_changes;
};

class KoServerManagerE2E : public ::testing::Test {
protected:
    void SetUp() override {
        UserResponder::install(loopback.server, responder);
        ASSERT_NE(loopback.server.start(), 0);
        neighbours->manualConfig = loopback.sessionConfig();
        ko::KOIMSClient::Parts clientParts;
        clientParts.timeoutClock = timeoutClock;
        clientParts.timeoutQueue = timeouts;
        auto parts = kotest::fakeServerManagerParts(ko::KOIMSClient::create(std::move(clientParts)),
                                                    neighbours, appUsers, statistics);
        parts.offlineDelayClock = delayClock;
        manager = KoServerManager::create(imp, std::move(parts));
        imp->setManager("KoServerManager", manager);
        statusListener = ko::Block_IEventListener::create([this](const void*, const std::any& data) {
            const auto& change = std::any_cast<const nlohmann::ordered_json&>(data);
            // The value is stored after the event: the manager still answers the old one.
            EXPECT_EQ(manager->connectionStatus(), change["previousStatus"].get<int>());
            statuses.add(change["previousStatus"].get<int>(), change["newStatus"].get<int>());
        });
        manager->onUserCurrentConnectStatusChange()->addEventListener(statusListener);
        for (const char* name :
             {KoServerManager::kKickoffNotification, KoServerManager::kUnloginNotification})
            m_tokens.push_back(
                ko::NotificationCenter::defaultCenter().addObserver(name, [this](const ko::Notification& n) {
                    std::lock_guard lock(m_noticeLock);
                    notices.push_back(n);
                }));
    }
    void TearDown() override {
        for (const auto token : m_tokens) ko::NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_TRUE(kotest::endServerManager(imp, manager));
        timeouts->waitUntilAllOperationsAreFinished();
    }

    ko::LoginInfo aliceForm() const {
        ko::LoginInfo form;
        form.loginName = "alice";
        form.accountId = "alice";
        form.loginPassword = "secret";
        form.loginToken = "token";
        form.accountType = 1;
        form.isSavePassword = true;
        return form;
    }
    // Logs in; the completion's error (code -2 when none came).
    ko::Error login(const ko::LoginInfo& form) {
        kotest::CountDown done{1};
        auto error = std::make_shared<ko::Error>("test", -2);
        manager->login(form, [error, &done](const KoServerManager::LoginOutcome&, const ko::Error& e) {
            *error = e;
            done.arrive();
        });
        done.waitFor();
        return *error;
    }
    std::vector<UserResponder::Request> loginReadies() const {
        std::vector<UserResponder::Request> out;
        for (const auto& r : responder->requests())
            for (const auto& h : r.headers)
                if (h == "method:login_ready") out.push_back(r);
        return out;
    }
    static std::string attribute(const std::string& body, const std::string& name) {
        const auto at = body.find(" " + name + "=\"");
        if (at == std::string::npos) return "<none>";
        const auto start = at + name.size() + 3;
        return body.substr(start, body.find('"', start) - start);
    }
    ko::Notification noticeNamed(const std::string& name) {
        std::lock_guard lock(m_noticeLock);
        for (const auto& n : notices)
            if (n.name == name) return n;
        return {};
    }
    std::size_t noticeCount(const std::string& name) {
        std::lock_guard lock(m_noticeLock);
        std::size_t count = 0;
        for (const auto& n : notices) count += n.name == name;
        return count;
    }
    // Logs in and answers login_ready: status 3.
    void goOnline() {
        ASSERT_FALSE(login(aliceForm()).isError());
        manager->doLoginReady();
        ASSERT_TRUE(statuses.waitFor(KoServerManager::kConnectionStatusOnline));
    }

    kotest::LogCapture logs;
    kotest::LoopbackSession loopback;
    std::shared_ptr<UserResponder> responder = std::make_shared<UserResponder>();
    std::shared_ptr<ko::ManualClock> timeoutClock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<ko::ManualClock> delayClock = std::make_shared<ko::ManualClock>();
    std::shared_ptr<ko::OperationQueue> timeouts =
        std::make_shared<ko::OperationQueue>("KoCallBackDispatchQueue", 4);
    std::shared_ptr<ko::BizFacadeImp> imp = ko::BizFacadeImp::create(ko::ManagerClassTable());
    std::shared_ptr<kotest::FakeServerSessionNeighbours> neighbours =
        std::make_shared<kotest::FakeServerSessionNeighbours>();
    std::shared_ptr<kotest::FakeAppUserManager> appUsers = std::make_shared<kotest::FakeAppUserManager>();
    std::shared_ptr<kotest::FakeStatisticManager> statistics =
        std::make_shared<kotest::FakeStatisticManager>();
    std::shared_ptr<KoServerManager> manager;
    std::shared_ptr<ko::IEventListener> statusListener;
    KoServerManagerE2EStatusLog statuses;
    std::mutex m_noticeLock;
    std::vector<ko::Notification> notices;
    std::vector<ko::NotificationCenter::Token> m_tokens;
};

TEST_F(KoServerManagerE2E, FirstLoginBuildsTheSessionAndLoginReadyMakesItOnline) {
    EXPECT_TRUE(manager->isManualConfigEnable());
    ASSERT_NO_FATAL_FAILURE(goOnline());

    // The user's database exists, and "db_info" reports its size.
    const auto updater = manager->dbUpdater();
    ASSERT_TRUE(updater && updater->databasePool());
    const auto path = updater->databasePool()->DBPath();
    ASSERT_TRUE(std::filesystem::exists(path));
    const auto dbInfo = statistics->events("db_info");
    ASSERT_EQ(dbInfo.size(), 1u);
    EXPECT_GT(dbInfo[0].params["size"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(dbInfo[0].params["size"].get<std::uint64_t>(), manager->currentDbSize());

    // 0 -> 2 (the core's login states) -> 3 (login_ready acknowledged).
    const auto changes = statuses.changes();
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes.front(), std::make_pair(0, 2));
    EXPECT_EQ(changes.back(), std::make_pair(2, 3));

    const auto readies = loginReadies();
    ASSERT_EQ(readies.size(), 1u);
    const auto& body = readies[0].body;
    EXPECT_EQ(attribute(body, "status"), "0");
    EXPECT_EQ(attribute(body, "localeid"), "2052");
    EXPECT_EQ(attribute(body, "ability"), "7439");
    EXPECT_NE(attribute(body, "imversion"), "<none>");
    const auto pcCode = attribute(body, "pc_code");
    EXPECT_EQ(pcCode.size(), 36u) << pcCode;

    // The saved account keeps the enterprise password that is to be remembered.
    const auto user = manager->currentLoginUser();
    ASSERT_TRUE(user);
    EXPECT_EQ(user->uid(), kotest::kLoopbackUser);
    EXPECT_EQ(appUsers->user(kotest::kLoopbackUser).passWord, "secret");
    EXPECT_EQ(appUsers->user(kotest::kLoopbackUser).accountId, "alice");

    // A second login of the run keeps the per-user objects and makes new consoles.
    const auto context = manager->loginUserContext();
    const auto service = manager->messageService();
    const auto console = manager->multiClient();
    manager->manuallyDisconnect();
    ASSERT_NO_FATAL_FAILURE(goOnline());
    EXPECT_EQ(manager->currentLoginUser(), user);
    EXPECT_EQ(manager->loginUserContext(), context);
    EXPECT_EQ(manager->dbUpdater(), updater);
    EXPECT_EQ(manager->messageService(), service);
    EXPECT_NE(manager->multiClient(), console);
    EXPECT_EQ(neighbours->count("makeMessageService"), 1u);
    EXPECT_EQ(neighbours->count("makeMultiClientConsole"), 2u);
    const auto again = loginReadies();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(attribute(again[1].body, "pc_code"), pcCode);

    // No password, cookie or token reached the log.
    const auto fields = user->fields();
    for (const auto& line : logs.lines()) {
        EXPECT_EQ(line.message.find("secret"), std::string::npos) << line.message;
        for (const auto& token : {fields.koUss, fields.koZtuss, fields.koSToken, fields.accToken}) {
            if (token.size() > 3) {
                EXPECT_EQ(line.message.find(token), std::string::npos) << line.message;
            }
        }
    }
}

TEST_F(KoServerManagerE2E, LoginReadyRefusedOrUnansweredSetsTheUserOfflineWithAnAlarm) {
    struct Row {
        const char* name;
        UserResponder::Script script;
        int code;
    };
    const Row rows[] = {
        {"refused", {UserResponder::Script::kCode, 500, ""}, 500},
        {"silent", {UserResponder::Script::kSilence, 200, ""}, -100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        responder->script("login_ready", row.script);
        ASSERT_FALSE(login(aliceForm()).isError());
        const auto from = statuses.changes().size();
        manager->doLoginReady();
        if (row.code == -100) {
            ASSERT_TRUE(koServerManagerE2EWaitUntil([&] { return loginReadies().size() >= 2; }));
            timeoutClock->advance(std::chrono::seconds(11));
        }
        // Offline (1); the link the manager cut may then report its logout (0).
        ASSERT_TRUE(statuses.waitForChangeTo(KoServerManager::kConnectionStatusOffline, from));
        EXPECT_NE(manager->connectionStatus(), KoServerManager::kConnectionStatusOnline);
        EXPECT_EQ(manager->currentLoginUser()->statusType(), 5);
        EXPECT_TRUE(manager->manualOffline());
        ASSERT_TRUE(koServerManagerE2EWaitUntil([&] {
            for (const auto& call : statistics->callsOf("sendLoginAlarmLogByStage"))
                if (call.args[0] == "login_ready" && call.args[3] == row.code) return true;
            return false;
        }));
    }
}

TEST_F(KoServerManagerE2E, KickoffWithClearAccEmptiesTheSavedPasswordAndPostsTheNotice) {
    ASSERT_NO_FATAL_FAILURE(goOnline());
    ASSERT_EQ(appUsers->user(kotest::kLoopbackUser).passWord, "secret");
    ASSERT_GT(loopback.server.push(ko::imserver::ServerPackets::kickout("7", "2", "1")), 0);
    ASSERT_TRUE(statuses.waitFor(KoServerManager::kConnectionStatusDisconnected));
    const auto saved = appUsers->user(kotest::kLoopbackUser);
    EXPECT_EQ(saved.passWord, "");
    EXPECT_FALSE(saved.autoLogin);
    const auto notice = noticeNamed(KoServerManager::kKickoffNotification);
    ASSERT_FALSE(notice.name.empty());
    EXPECT_EQ(notice.userInfo["clearAcc"], true);
    EXPECT_EQ(notice.userInfo["fromPlatform"], 2);
    EXPECT_EQ(notice.userInfo["reason"], 7);
    EXPECT_EQ(manager->currentLoginUser()->statusType(), 5);
    EXPECT_EQ(noticeCount(KoServerManager::kUnloginNotification), 0u);
}

TEST_F(KoServerManagerE2E, LoggedOutAfterAManualDisconnectPostsNoNoticeButGoesToStatusZero) {
    ASSERT_NO_FATAL_FAILURE(goOnline());
    manager->manuallyDisconnect();
    ko::KOIMSUserStateChange unlogin;
    unlogin.state = KoServerManager::kUnlogin;
    unlogin.error = 0;
    manager->notifyServerEvent(unlogin);
    ASSERT_TRUE(statuses.waitFor(KoServerManager::kConnectionStatusDisconnected));
    EXPECT_EQ(noticeCount(KoServerManager::kUnloginNotification), 0u);
    EXPECT_EQ(manager->currentLoginUser()->statusType(), 5);
}

TEST_F(KoServerManagerE2E, ADroppedLinkReconnectsThroughTheReconnectBlockAndEventsReachTheNewConsole) {
    kotest::CountDown reconnected{1};
    std::shared_ptr<const ko::KoIMSLoginInfo> received;
    std::weak_ptr<KoServerManager> weak = manager;
    manager->setReconnectBlock(
        [&, weak](const std::shared_ptr<const ko::KoIMSLoginInfo>& info, const ko::Error&) {
            // What the account services do: rebuild the session, then login_ready.
            received = info;
            const auto self = weak.lock();
            self->loginSuccess(info, std::nullopt, [self, &reconnected](const auto&, const ko::Error& e) {
                EXPECT_FALSE(e.isError());
                self->doLoginReady();
                reconnected.arrive();
            });
        });
    ASSERT_NO_FATAL_FAILURE(goOnline());
    const auto firstConsole = neighbours->console(0);
    ASSERT_TRUE(firstConsole);

    loopback.server.dropConnections();
    ASSERT_TRUE(reconnected.waitFor());
    ASSERT_TRUE(received);
    EXPECT_EQ(received->imid, static_cast<std::uint64_t>(kotest::kLoopbackUser));
    ASSERT_TRUE(statuses.waitFor(KoServerManager::kConnectionStatusOnline));
    const auto changes = statuses.changes();
    EXPECT_NE(std::find(changes.begin(), changes.end(), std::make_pair(3, 2)), changes.end());
    // The drop was held by the offline delay, which the link's return ended (result 0).
    ASSERT_TRUE(statistics->waitForEvents("offline_delay", 1));
    EXPECT_EQ(statistics->events("offline_delay")[0].params["result"], 0);

    const auto secondConsole = neighbours->console(1);
    ASSERT_TRUE(secondConsole);
    ASSERT_GT(loopback.server.push(UserResponder::notice("set_data_notify", {},
                                                         "<data><field name=\"a\" value=\"0\"/></data>")),
              0);
    ASSERT_TRUE(secondConsole->waitForCalls(1));
    EXPECT_TRUE(firstConsole->calls().empty());
}

}  // namespace

namespace {

TEST_F(KoServerManagerE2E, PresenceIsSentOnlyWhileOnlineAndOfflineEndsTheSession) {
    ASSERT_NO_FATAL_FAILURE(goOnline());
    const auto sets = [this] {
        std::size_t n = 0;
        for (const auto& r : responder->requests())
            for (const auto& h : r.headers) n += h == "method:set";
        return n;
    };
    const auto setStatus = [this](int status) {
        kotest::CountDown done{1};
        auto error = std::make_shared<ko::Error>("test", -2);
        manager->setUserStatus(status, [error, &done](const ko::Error& e) {
            *error = e;
            done.arrive();
        });
        EXPECT_TRUE(done.waitFor());
        return *error;
    };
    // The current presence sends nothing.
    EXPECT_FALSE(setStatus(manager->currentLoginUser()->statusType()).isError());
    EXPECT_EQ(sets(), 0u);
    // A new one goes to the server as "user" "set" and is then the user's.
    EXPECT_FALSE(setStatus(2).isError());
    EXPECT_EQ(sets(), 1u);
    EXPECT_EQ(manager->currentLoginUser()->statusType(), 2);
    const auto lastSet = responder->requests().back();
    EXPECT_NE(lastSet.body.find("status=\"2\""), std::string::npos) << lastSet.body;
    // An answer that is no success still carries no error: the presence is applied.
    responder->script("set", {UserResponder::Script::kCode, 500, ""});
    EXPECT_FALSE(setStatus(3).isError());
    EXPECT_EQ(manager->currentLoginUser()->statusType(), 3);
    // Offline (5) is never sent; it ends the session in status 1.
    const auto before = sets();
    EXPECT_FALSE(setStatus(5).isError());
    EXPECT_EQ(sets(), before);
    EXPECT_EQ(manager->currentLoginUser()->statusType(), 5);
    EXPECT_TRUE(manager->manualOffline());
    const auto changes = statuses.changes();
    EXPECT_NE(std::find(changes.begin(), changes.end(), std::make_pair(3, 1)), changes.end());
    // Not online any more: a change is refused without error and sends nothing.
    EXPECT_FALSE(setStatus(1).isError());
    EXPECT_EQ(sets(), before);
}

TEST_F(KoServerManagerE2E, LoggedInWhileOnlineOnlySetsConnecting) {
    std::atomic<int> reconnects{0};
    manager->setReconnectBlock([&](const auto&, const ko::Error&) { ++reconnects; });
    ASSERT_NO_FATAL_FAILURE(goOnline());
    ko::KOIMSUserStateChange loggedIn;
    loggedIn.state = KoServerManager::kLoggedIn;
    loggedIn.offlineDelay = false;
    manager->notifyServerEvent(loggedIn);
    ASSERT_TRUE(statuses.waitFor(KoServerManager::kConnectionStatusConnecting));
    manager->dispatchSyncManagerQueueWithBlock([] {});
    EXPECT_EQ(reconnects.load(), 0);
    // Between connecting and online the pending picture uploads stay.
    EXPECT_EQ(neighbours->count("clearAllUploadImageQueue"), 0u);
}

}  // namespace
