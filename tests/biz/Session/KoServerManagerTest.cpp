// The server session manager over the IM client on a fake core: login
// failures and what they hand back, the routing of server events (table,
// "user" fallback, the three-at-once event queue, handlers that throw), the
// user-state reports and the status port's rules.
#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/EventPort.h"
#include "Biz/IMS/KOIMSClient.h"
#include "Biz/Root/BizFacadeImp.h"
#include "Biz/Session/KoServerManager.h"
#include "Biz/Util/Environment.h"
#include "Biz/interfaces/IPreferenceManager.h"
#include "biz/IMS/FakeCoreSession.h"
#include "biz/fakes/FakeServerSession.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/Waiters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using ko::KoServerManager;

class KoServerManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        neighbours->manualConfig = "{}";
        ko::KOIMSClient::Parts clientParts;
        clientParts.core = core;
        auto parts = kotest::fakeServerManagerParts(ko::KOIMSClient::create(std::move(clientParts)),
                                                    neighbours, appUsers, statistics);
        parts.eventCenter = &center;
        manager = KoServerManager::create(imp, std::move(parts));
        imp->setManager("KoServerManager", manager);
        for (const auto& [name, words] :
             std::vector<std::pair<std::string, std::set<std::string, std::less<>>>>{
                 {"PersonManager", {"friend_notify", "contact_notify"}},
                 {"UserManager", {"user_only", "user_throws"}},
                 {"SuperConfManager", {"conf_notify", "conf_throws"}}}) {
            auto handler = std::make_shared<kotest::FakeEventManager>(imp, name, words);
            handlers[name] = handler;
            imp->setManager(name, handler);
        }
        handlers["UserManager"]->throwOn = "user_throws";
        handlers["SuperConfManager"]->throwOn = "conf_throws";
        listener = ko::Block_IEventListener::create([this](const void*, const std::any& data) {
            const auto& change = std::any_cast<const nlohmann::ordered_json&>(data);
            std::lock_guard lock(m_lock);
            changes.push_back(change["newStatus"].get<int>());
        });
        manager->onUserCurrentConnectStatusChange()->addEventListener(listener);
    }
    void TearDown() override {
        // The manager goes before the centre and the listener's fixture do.
        EXPECT_TRUE(kotest::endServerManager(imp, manager));
    }

    // What a successful login builds, without the link: the session and the event table.
    void buildSession() {
        auto result = std::make_shared<ko::KoIMSLoginInfo>();
        result->imid = 20001;
        result->account = "carol";
        manager->dispatchSyncManagerQueueWithBlock(
            [&] { manager->loginSuccess(result, ko::LoginInfo{}, [](const auto&, const ko::Error&) {}); });
    }
    // Runs a user-state report through the manager queue and waits for it.
    void report(std::int32_t state, std::uint32_t error = 0) {
        ko::KOIMSUserStateChange change;
        change.state = state;
        change.error = error;
        manager->notifyServerEvent(change);
        manager->dispatchSyncManagerQueueWithBlock([] {});
    }
    std::vector<int> statusChanges() {
        std::lock_guard lock(m_lock);
        return changes;
    }
    std::size_t loginsSent() const {
        const auto calls = session->calls();
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), "login"));
    }
    bool logged(const std::string& text) const {
        for (const auto& line : logs.lines())
            if (line.message.find(text) != std::string::npos) return true;
        return false;
    }

    kotest::LogCapture logs;
    std::shared_ptr<kotest::FakeCoreSession> session = std::make_shared<kotest::FakeCoreSession>();
    std::shared_ptr<kotest::FakeKOIMSCore> core = std::make_shared<kotest::FakeKOIMSCore>(session);
    std::shared_ptr<ko::BizFacadeImp> imp = ko::BizFacadeImp::create(ko::ManagerClassTable());
    std::shared_ptr<kotest::FakeServerSessionNeighbours> neighbours =
        std::make_shared<kotest::FakeServerSessionNeighbours>();
    std::shared_ptr<kotest::FakeAppUserManager> appUsers = std::make_shared<kotest::FakeAppUserManager>();
    std::shared_ptr<kotest::FakeStatisticManager> statistics =
        std::make_shared<kotest::FakeStatisticManager>();
    ko::NotificationCenter center;
    std::shared_ptr<KoServerManager> manager;
    std::map<std::string, std::shared_ptr<kotest::FakeEventManager>> handlers;
    std::shared_ptr<ko::IEventListener> listener;
    std::mutex m_lock;
    std::vector<int> changes;
};

TEST_F(KoServerManagerTest, LoginFailuresHandBackWhatTheCodeCalls) {
    kocore::_VerifyCode_T verify;
    verify.v_url = "http://v";
    verify.v_time = "1700";
    verify.v_period = "60";
    verify.v_code = "";
    kocore::_LoginResult_T withVerify;
    withVerify.v_code = &verify;
    struct Row {
        const char* name;
        unsigned int code;
        const kocore::_LoginResult_T* result;
        bool expectVerify;
        bool expectRefresh;
    };
    const Row rows[] = {
        {"verify code 405", 405, &withVerify, true, false},
        {"verify code 487 without a challenge", 487, nullptr, false, false},
        {"link failed with the network up", 100001, nullptr, false, true},
        {"refused", 402, nullptr, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto refreshesBefore = neighbours->count("refreshKoDNSWithFailedBizType:login");
        const auto loginsBefore = loginsSent();
        kotest::CountDown done{1};
        KoServerManager::LoginOutcome outcome;
        ko::Error error;
        ko::LoginInfo form;
        form.accountId = "carol";
        manager->login(form, [&](const KoServerManager::LoginOutcome& o, const ko::Error& e) {
            outcome = o;
            error = e;
            done.arrive();
        });
        // The core answers once the login reached it.
        for (int i = 0; i < 10000 && loginsSent() == loginsBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        session->answerLogin(kocore::LS_UNLOGIN, row.code, row.result);
        ASSERT_TRUE(done.waitFor());
        EXPECT_EQ(error.code, static_cast<int>(row.code));
        EXPECT_EQ(outcome.verifyCodeInfo.has_value(), row.expectVerify);
        if (row.expectVerify) {
            EXPECT_EQ(outcome.verifyCodeInfo->url, "http://v");
            EXPECT_EQ(outcome.verifyCodeInfo->period, "60");
        }
        EXPECT_EQ(neighbours->count("refreshKoDNSWithFailedBizType:login") - refreshesBefore,
                  row.expectRefresh ? 1u : 0u);
        EXPECT_EQ(manager->connectionStatus(), KoServerManager::kConnectionStatusDisconnected);
        EXPECT_FALSE(manager->loginUser());
    }
    EXPECT_GE(neighbours->count("checkClearIpCache:0"), 4u);
}

TEST_F(KoServerManagerTest, Code200WithoutALoginResultTakesTheFailurePath) {
    kotest::CountDown done{1};
    KoServerManager::LoginOutcome outcome;
    ko::Error error;
    manager->connectAnswered(nullptr, ko::Error("com.zanto", 200), [&](const auto& o, const ko::Error& e) {
        outcome = o;
        error = e;
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    EXPECT_EQ(error.code, 200);
    EXPECT_FALSE(outcome.loginResult);
    EXPECT_FALSE(outcome.verifyCodeInfo);
    EXPECT_FALSE(manager->loginUser());
    EXPECT_EQ(statistics->callsOf("loginCostTimeWatch").size(), 1u);
}

TEST_F(KoServerManagerTest, EventsGoToTheHandlerOfTheirModuleOrAreLoggedAndDropped) {
    buildSession();
    const auto console = neighbours->console(0);
    ASSERT_TRUE(console);
    ASSERT_EQ(neighbours->messageServices.size(), 1u);
    const auto service = neighbours->messageServices[0];
    EXPECT_EQ(service->listeners, std::vector<std::string>{"ConversationManager"});

    struct Row {
        const char* module;
        const char* function;
        std::shared_ptr<kotest::FakeServerEventHandler> expected;  // null: logged as not dealt with
    };
    const Row rows[] = {
        {"user", "device_notify", console},      {"user", "user_only", handlers["UserManager"]},
        {"msg", "msg_notify", service},          {"conference", "conf_notify", handlers["SuperConfManager"]},
        {"security", "verify", nullptr},         {"user", "nobody_handles", nullptr},
        {"conference", "unknown_word", nullptr}, {"", "", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.module) + "/" + row.function);
        std::size_t before = row.expected ? row.expected->calls().size() : 0;
        manager->routeServerEvent(row.module, row.function, std::any());
        if (row.expected) {
            ASSERT_EQ(row.expected->calls().size(), before + 1);
            EXPECT_EQ(row.expected->calls().back(), row.function);
        } else {
            EXPECT_TRUE(logged(std::string("server notify not deal with:") + row.function + ":"));
        }
    }
    // The console had the first chance: UserManager saw only its own word.
    EXPECT_EQ(handlers["UserManager"]->calls(), std::vector<std::string>{"user_only"});
    EXPECT_EQ(console->calls(), std::vector<std::string>{"device_notify"});
}

TEST_F(KoServerManagerTest, QueuedModulesRunAtMostThreeAtOnceOffTheCallersThread) {
    buildSession();
    const auto persons = handlers["PersonManager"];
    persons->holdFor = std::chrono::milliseconds(100);
    for (int i = 0; i < 5; ++i) manager->routeServerEvent("friend", "friend_notify", std::any());
    // Handed on at once: none of them ran on this thread.
    EXPECT_LT(persons->calls().size(), 5u);
    ASSERT_TRUE(persons->waitForCalls(5));
    EXPECT_LE(persons->maxRunning(), 3);
    EXPECT_GE(persons->maxRunning(), 2);
}

TEST_F(KoServerManagerTest, AThrowingHandlerIsLoggedAndRoutingGoesOn) {
    buildSession();
    handlers["PersonManager"]->throwOn = "contact_notify";
    struct Row {
        const char* module;
        const char* function;
        const char* follower;  // handled afterwards by the same handler
    };
    const Row rows[] = {
        {"conference", "conf_throws", "conf_notify"},
        {"contact", "contact_notify", "friend_notify"},  // on "eventQueue"
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.function);
        manager->routeServerEvent(row.module, row.function, std::any());
        manager->routeServerEvent(row.module == std::string("contact") ? "friend" : row.module, row.follower,
                                  std::any());
        manager->eventQueue()->waitUntilAllOperationsAreFinished();
        EXPECT_TRUE(logged(std::string("处理系统通知异常:") + row.module + " " + row.function + ":"));
    }
    EXPECT_EQ(handlers["SuperConfManager"]->calls().back(), "conf_notify");
    EXPECT_EQ(handlers["PersonManager"]->calls().size(), 2u);
    // UserManager's exception is logged, and the event then counts as not dealt with.
    manager->routeServerEvent("user", "user_throws", std::any());
    EXPECT_TRUE(logged("处理系统通知异常:user user_throws:"));
    EXPECT_TRUE(logged("server notify not deal with:user_throws:"));
}

TEST_F(KoServerManagerTest, UserStatesMoveTheStatusAndOnlyZeroAndOneEmptyTheUploads) {
    buildSession();
    struct Row {
        std::int32_t state;
        int status;
        std::size_t clears;  // clearAllUploadImageQueue calls so far
    };
    const Row rows[] = {
        {KoServerManager::kLogging, 2, 0},       {KoServerManager::kRetrying, 2, 0},
        {KoServerManager::kOffline, 1, 1},       {KoServerManager::kNull, 1, 1},
        {KoServerManager::kLogging, 2, 1},       {KoServerManager::kUnlogin, 0, 2},
        {KoServerManager::kRetryCounting, 0, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        report(row.state);
        EXPECT_EQ(manager->connectionStatus(), row.status);
        EXPECT_EQ(neighbours->count("clearAllUploadImageQueue"), row.clears);
    }
    // Repeated values fired nothing: one event per real change.
    EXPECT_EQ(statusChanges(), (std::vector<int>{2, 1, 2, 0}));
    EXPECT_EQ(manager->currentLoginUser()->statusType(), 5);
}

TEST_F(KoServerManagerTest, KickoffWithoutInformationAndLogoutNoticesAreEachPostedOnce) {
    buildSession();
    std::vector<ko::Notification> posted;
    for (const char* name : {KoServerManager::kKickoffNotification, KoServerManager::kUnloginNotification})
        center.addObserver(name, [&](const ko::Notification& n) { posted.push_back(n); });
    report(KoServerManager::kUnlogin, 418);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, KoServerManager::kKickoffNotification);
    EXPECT_FALSE(posted[0].object.has_value());
    EXPECT_TRUE(posted[0].userInfo.is_null());

    report(KoServerManager::kLoggedIn);
    report(KoServerManager::kUnlogin, 401);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].name, KoServerManager::kUnloginNotification);
    EXPECT_EQ(std::any_cast<std::int64_t>(posted[1].object), 401);
}

TEST_F(KoServerManagerTest, PresenceOutsideTheOnlineStatusCompletesWithoutSending) {
    buildSession();
    const auto postedBefore = session->posted().size();
    kotest::CountDown done{1};
    ko::Error error("test", -2);
    manager->setUserStatus(2, [&](const ko::Error& e) {
        error = e;
        done.arrive();
    });
    ASSERT_TRUE(done.waitFor());
    EXPECT_FALSE(error.isError());
    EXPECT_EQ(session->posted().size(), postedBefore);
    EXPECT_TRUE(logged("设置状态无效:status=2"));
    EXPECT_TRUE(logged("异常忙碌调用堆栈：status=2"));
}

}  // namespace

namespace {

TEST_F(KoServerManagerTest, DeviceListAndTokensNeedASession) {
    ko::Error before;
    manager->refreshOnlineDeviceList([&](const nlohmann::ordered_json&, const ko::Error& e) { before = e; });
    EXPECT_TRUE(before.isError());
    EXPECT_TRUE(manager->getOnlineDeviceList().is_null());
    manager->updateCurrentUserWithZtuss("z", "s");  // nobody signed in: nothing to set
    ko::Error staffBefore;
    manager->refreshCurrentUserStaffInfo([&](const ko::Error& e) { staffBefore = e; });
    EXPECT_TRUE(staffBefore.isError());

    buildSession();
    ko::Error after("test", -2);
    manager->refreshOnlineDeviceList([&](const nlohmann::ordered_json&, const ko::Error& e) { after = e; });
    EXPECT_FALSE(after.isError());
    EXPECT_TRUE(manager->getOnlineDeviceList().is_array());
    manager->updateCurrentUserWithZtuss("z", "s");
    EXPECT_EQ(manager->currentLoginUser()->fields().koZtuss, "z");
    EXPECT_EQ(manager->currentLoginUser()->fields().koSToken, "s");
    EXPECT_EQ(manager->getVQXSessionId(), std::nullopt);
    manager->currentLoginUser()->update([](ko::KoBMUserFields& f) {
        f.staffNextQtid = "q7";
        f.deviceMd5 = "d5";
    });
    ko::Error staffAfter("test", -2);
    manager->refreshCurrentUserStaffInfo([&](const ko::Error& e) { staffAfter = e; });
    EXPECT_FALSE(staffAfter.isError());
    EXPECT_EQ(neighbours->count("refreshCurrentUserStaffInfo:20001:q7:d5"), 1u);
    // A user id's device code is made once and then repeated.
    const auto code = manager->getPcCodeByUserId(20001);
    EXPECT_EQ(code.size(), 36u);
    EXPECT_EQ(manager->getPcCodeByUserId(20001), code);
    EXPECT_NE(manager->getPcCodeByUserId(20002), code);
    EXPECT_EQ(neighbours->count("setDeviceUUID"), 2u);
}

}  // namespace

namespace {

class KoServerManagerTestPreferences : public ko::BaseManager, public ko::IPreferenceManager {
public:
    using BaseManager::BaseManager;
    bool isShowMultiLangName() const override { return true; }
};

TEST_F(KoServerManagerTest, ExpiredStaffIsDeletedOnceAndAFailureLeavesTheMarkUnset) {
    if (ko::Environment::getCurrentLanguage() == 1) GTEST_SKIP() << "simplified Chinese keeps expired staff";
    imp->setManager("PreferenceManager",
                    std::make_shared<KoServerManagerTestPreferences>(imp, "PreferenceManager"));
    auto& defaults = ko::UserDefaults::standard();
    defaults.removeObject(KoServerManager::kStaffCleanedDefault);

    neighbours->staffDeletionFails = true;
    buildSession();
    EXPECT_EQ(neighbours->count("deleteExpirationStaffs"), 1u);
    EXPECT_FALSE(defaults.object(KoServerManager::kStaffCleanedDefault));
    EXPECT_TRUE(logged("清理过期联系人数据失败：err=StaffManager(1)"));
    defaults.removeObject(KoServerManager::kStaffCleanedDefault);
}

TEST_F(KoServerManagerTest, ExpiredStaffDeletionIsRecordedAndNotRepeated) {
    if (ko::Environment::getCurrentLanguage() == 1) GTEST_SKIP() << "simplified Chinese keeps expired staff";
    imp->setManager("PreferenceManager",
                    std::make_shared<KoServerManagerTestPreferences>(imp, "PreferenceManager"));
    auto& defaults = ko::UserDefaults::standard();
    defaults.removeObject(KoServerManager::kStaffCleanedDefault);
    buildSession();
    EXPECT_EQ(neighbours->count("deleteExpirationStaffs"), 1u);
    EXPECT_EQ(defaults.integer(KoServerManager::kStaffCleanedDefault), 1);
    defaults.removeObject(KoServerManager::kStaffCleanedDefault);
}

}  // namespace
