// The per-user preferences over the real user-defaults store: defaults, the
// stored texts of hot keys and automatic away, the events of the update
// operations, the font-size repair, the group-assistant and multi-language
// rules, the usage report and writers on several threads.
#include "Biz/Common/PreferenceManager.h"

#include "Biz/Framework/Block_IEventListener.h"
#include "Biz/Framework/IEventSource.h"
#include "biz/fakes/FakeBusiness.h"
#include "biz/fakes/FakeStatisticManager.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using ko::KeyboardShortcut;
using ko::PreferenceManager;
using Json = nlohmann::ordered_json;

class PreferenceManagerTestStatistics : public ko::BaseManager, public kotest::FakeStatisticManager {
public:
    explicit PreferenceManagerTestStatistics(const std::shared_ptr<ko::BizFacadeImp>& imp)
        : BaseManager(imp, "StatisticManager") {}
};

// Counts the firings of one event port and keeps the last data.
struct PreferenceManagerTestEvents {
    int count = 0;
    std::any last;
    std::shared_ptr<ko::IEventListener> listener;
    explicit PreferenceManagerTestEvents(const std::shared_ptr<ko::IEventSource>& port) {
        listener = port->addEventListener(
            ko::Block_IEventListener::create([this](const void*, const std::any& data) {
                ++count;
                last = data;
            }));
    }
};

class PreferenceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        signIn(nextUid());
        statistics = std::make_shared<PreferenceManagerTestStatistics>(registry.imp);
        registry.imp->setManager("StatisticManager", statistics);
        prefs = std::make_shared<PreferenceManager>(registry.imp);
        prefs->setCurrentLanguageSource([] { return 0; });
    }
    // A user id no other test of this process has used, with no dictionary yet.
    static std::int64_t nextUid() {
        static std::atomic<std::int64_t> next{880000};
        const std::int64_t uid = next++;
        ko::UserDefaults::standard().removeObject(std::to_string(uid));
        return uid;
    }
    void signIn(std::int64_t uid) {
        this->uid = uid;
        registry.server()->m_user = kotest::character(uid, 2, "Me");
    }
    std::optional<Json> stored() const { return ko::UserDefaults::standard().object(std::to_string(uid)); }

    kotest::FakeRegistry registry;
    std::shared_ptr<PreferenceManagerTestStatistics> statistics;
    std::shared_ptr<PreferenceManager> prefs;
    std::int64_t uid = 0;
};

TEST_F(PreferenceManagerTest, FreshAccountReadsEveryDefaultAndStoresNothing) {
    kotest::LogCapture log;
    prefs->loadPreferenceInfo();
    EXPECT_EQ(prefs->openWndShortcut(), (KeyboardShortcut{46, 0x140000}));
    EXPECT_EQ(prefs->captureShortcut(), (KeyboardShortcut{0, 0x120000}));
    EXPECT_EQ(prefs->sendMsgWay(), 1);
    EXPECT_EQ(prefs->fontSize(), 13);
    EXPECT_EQ(prefs->autoSwitch(), ko::AutoSwitchLeaveStatus::initWitchIsAutoSwitch(true, 300));
    const bool yes[] = {prefs->isShowMsgTip(),
                        prefs->isShowMsgContent(),
                        prefs->isAutoUpdate(),
                        prefs->isPartitionWindow(),
                        prefs->isRunableFileCheck(),
                        prefs->isOpenSoundCues(),
                        prefs->isShowGroupAssistant(),
                        prefs->isShowGroupAssistantGuide(),
                        prefs->isShowGroupAssistantToastGuide(),
                        prefs->isOpenCalendarStatus(),
                        prefs->calendarSyncExchange(),
                        prefs->isEnableShakeWindow(),
                        prefs->isShowBlockShakeTip(),
                        prefs->isMutiSelectOpen(),
                        prefs->isShowRobotCmdGuide()};
    for (std::size_t i = 0; i < std::size(yes); ++i) EXPECT_TRUE(yes[i]) << i;
    const bool no[] = {prefs->isStickGroupAssistant(),
                       prefs->isShowForwardCreateKoChatGuide(),
                       prefs->isShowCalendarGuide(),
                       prefs->isShowMsgTipInWirelessCast(),
                       prefs->isFirstMobileSecurityView(),
                       prefs->isAutoTranslate(),
                       prefs->IsShowedPartitionChatWindowGuideView(),
                       prefs->isShowMultiLangName()};
    for (std::size_t i = 0; i < std::size(no); ++i) EXPECT_FALSE(no[i]) << i;
    EXPECT_EQ(prefs->groupAssistantStickTime(), 0);
    EXPECT_EQ(prefs->groupAssistantActiveTime(), 0);
    EXPECT_EQ(prefs->calendarListViewType(), 1);
    EXPECT_EQ(prefs->translateLanguage(), 0);
    EXPECT_FALSE(stored());
    bool missingLogged = false;
    for (const auto& line : log.lines())
        missingLogged |= line.message.find("用户首选配置项为空uidstr=" + std::to_string(uid) + ",key=") == 0;
    EXPECT_TRUE(missingLogged);

    prefs->updateSendMsgWay(2);
    ASSERT_TRUE(stored());
    EXPECT_EQ(*stored(), (Json{{"sendMsgWay", 2}}));
}

TEST_F(PreferenceManagerTest, ShortcutChangesFireRegistrationsAndStoreTheirText) {
    prefs->loadPreferenceInfo();
    PreferenceManagerTestEvents registrations(prefs->onRegisterShortcut());

    prefs->updateOpenWndShortcut(std::nullopt);
    ASSERT_EQ(registrations.count, 1);
    auto event = std::any_cast<ko::RegisterShortcutEvent>(registrations.last);
    EXPECT_EQ(event.tag, 3u);
    EXPECT_TRUE(event.isUnregister);
    EXPECT_FALSE(event.isRegister);
    EXPECT_FALSE(event.shortcutValue);
    EXPECT_EQ((*stored())["openWndShortcut"], "0,0");
    EXPECT_FALSE(prefs->openWndShortcut());
    EXPECT_EQ(prefs->getOpenWndShortcut(), (KeyboardShortcut{0, 0}));

    prefs->updateOpenWndShortcut(std::nullopt);  // none to none
    EXPECT_EQ(registrations.count, 1);
    const KeyboardShortcut commandK{40, 0x100000};
    prefs->updateOpenWndShortcut(commandK);  // none to a value
    event = std::any_cast<ko::RegisterShortcutEvent>(registrations.last);
    EXPECT_EQ(registrations.count, 2);
    EXPECT_FALSE(event.isUnregister);
    EXPECT_TRUE(event.isRegister);
    EXPECT_EQ(event.shortcutValue, commandK);
    EXPECT_EQ((*stored())["openWndShortcut"], "1048576,40");
    prefs->updateOpenWndShortcut(KeyboardShortcut{40, 0x120000});  // one value to another
    event = std::any_cast<ko::RegisterShortcutEvent>(registrations.last);
    EXPECT_EQ(registrations.count, 3);
    EXPECT_TRUE(event.isUnregister && event.isRegister);
}

TEST_F(PreferenceManagerTest, SameScreenshotShortcutRegistersNothingButIsAnnounced) {
    prefs->loadPreferenceInfo();
    PreferenceManagerTestEvents registrations(prefs->onRegisterShortcut());
    PreferenceManagerTestEvents changed(prefs->onCaptureShortcutChanged());
    prefs->updateCaptureShortcut(prefs->captureShortcut());
    EXPECT_EQ(registrations.count, 0);
    EXPECT_EQ(changed.count, 1);
    EXPECT_FALSE(stored());
    prefs->updateCaptureShortcut(KeyboardShortcut{1, 0x40000});
    EXPECT_EQ(registrations.count, 1);
    EXPECT_EQ(std::any_cast<ko::RegisterShortcutEvent>(registrations.last).tag, 1u);
    EXPECT_EQ(changed.count, 2);
}

TEST_F(PreferenceManagerTest, StoredTextsWithoutTwoPartsReadTheDefault) {
    struct Case {
        Json stored;
        KeyboardShortcut expected;
    };
    const Case cases[] = {{"7", {46, 0x140000}},        {"", {46, 0x140000}},
                          {42, {46, 0x140000}},         {"x,y", {0, 0}},
                          {"262144,12", {12, 0x40000}}, {"1048576,3,9", {3, 0x100000}}};
    for (const auto& c : cases) {
        prefs->updateUserDefaults(c.stored, "openWndShortcut");
        EXPECT_EQ(prefs->getOpenWndShortcut(), c.expected) << c.stored.dump();
    }
    prefs->updateUserDefaults(Json("1"), "autoSwitch");
    EXPECT_EQ(prefs->getAutoSwitch(), ko::AutoSwitchLeaveStatus::initWitchIsAutoSwitch(true, 300));
    prefs->updateUserDefaults(Json("0,600"), "autoSwitch");
    EXPECT_EQ(prefs->getAutoSwitch(), ko::AutoSwitchLeaveStatus::initWitchIsAutoSwitch(false, 600));
}

TEST_F(PreferenceManagerTest, FontSizeIsRepairedOnLoadButNotOnUpdate) {
    prefs->updateUserDefaults(Json(15), "fontSize");
    prefs->loadPreferenceInfo();
    EXPECT_EQ(prefs->fontSize(), 13);
    EXPECT_EQ((*stored())["fontSize"], 13);

    PreferenceManagerTestEvents changed(prefs->onFontSizeChanged());
    prefs->updateFontSize(15);
    EXPECT_EQ((*stored())["fontSize"], 15);
    EXPECT_EQ(prefs->fontSize(), 15);
    EXPECT_EQ(changed.count, 1);
}

TEST_F(PreferenceManagerTest, GroupAssistantSwitch) {
    auto conversation = std::make_shared<kotest::FakeConversationManager::Conversation>();
    conversation->lastRead = 77;
    conversation->deleteFlag = true;
    registry.conversations()->m_groupAssistant = conversation;
    prefs->loadPreferenceInfo();
    PreferenceManagerTestEvents changed(prefs->onGroupAssistantChanged());

    prefs->updateIsShowGroupAssistant(true);  // the current value
    EXPECT_EQ(changed.count, 0);
    EXPECT_FALSE(stored());
    EXPECT_EQ(conversation->lastRead, 77u);

    prefs->updateIsShowGroupAssistant(false);
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ((*stored())["isShowGroupAssistant"], false);
    EXPECT_EQ(conversation->lastRead, 77u);

    prefs->updateIsShowGroupAssistant(true);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(conversation->lastRead, 0u);
    EXPECT_FALSE(conversation->deleteFlag);

    prefs->updateIsStickGroupAssistant(true, 1700000000);
    EXPECT_EQ(changed.count, 3);
    EXPECT_EQ((*stored())["isStickGroupAssistant"], true);
    EXPECT_EQ((*stored())["groupAssistantStickTime"], 1700000000);
    EXPECT_EQ(prefs->groupAssistantStickTime(), 1700000000);
}

TEST_F(PreferenceManagerTest, MultiLanguageNamesNeverInSimplifiedChineseAndReadOnce) {
    prefs->updateIsShowMultiLangName(true);
    auto chinese = std::make_shared<PreferenceManager>(registry.imp);
    chinese->setCurrentLanguageSource([] { return 1; });
    EXPECT_FALSE(chinese->isShowMultiLangName());

    auto english = std::make_shared<PreferenceManager>(registry.imp);
    english->setCurrentLanguageSource([] { return 0; });
    EXPECT_TRUE(english->isShowMultiLangName());
    english->updateIsShowMultiLangName(false);
    EXPECT_TRUE(english->isShowMultiLangName());  // takes effect after a restart
    EXPECT_FALSE(english->isNeedShowMultiLangName());
}

TEST_F(PreferenceManagerTest, UsageReportNamesTheFontSize) {
    const std::pair<std::int32_t, int> cases[] = {{13, 1}, {16, 2}, {20, 3}, {14, 3}};
    for (const auto& [size, option] : cases) {
        prefs->updateFontSize(size);
        prefs->reportUserOption();
        const auto calls = statistics->callsOf("sendBusinessLog");
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().args, (Json{"user_option", {{"font_size", option}}})) << size;
    }
}

TEST_F(PreferenceManagerTest, TwoUsersKeepSeparateDictionaries) {
    const std::int64_t first = uid;
    prefs->updateFontSize(18);
    signIn(nextUid());
    EXPECT_EQ(prefs->getFontSize(), 13);
    prefs->updateFontSize(20);
    EXPECT_EQ(*ko::UserDefaults::standard().object(std::to_string(first)), (Json{{"fontSize", 18}}));
    EXPECT_EQ(*stored(), (Json{{"fontSize", 20}}));
}

TEST_F(PreferenceManagerTest, AutoSwitchAndResets) {
    prefs->loadPreferenceInfo();
    PreferenceManagerTestEvents away(prefs->onAutoSwitchChanged());
    PreferenceManagerTestEvents multi(prefs->onMutiSelectChange());
    prefs->updateAutoSwitch(false, 600);
    EXPECT_EQ((*stored())["autoSwitch"], "0,600");
    EXPECT_EQ(std::any_cast<ko::AutoSwitchLeaveStatus>(away.last),
              ko::AutoSwitchLeaveStatus::initWitchIsAutoSwitch(false, 600));
    prefs->updateIsAutoUpdate(false);
    prefs->resetGeneralPreference();
    EXPECT_TRUE(prefs->isAutoUpdate());
    EXPECT_EQ((*stored())["autoSwitch"], "1,300");
    EXPECT_EQ(away.count, 2);

    prefs->updateFontSize(20);
    prefs->updateOpenWndShortcut(std::nullopt);
    prefs->updateCaptureShortcut(KeyboardShortcut{7, 0x40000});
    prefs->updateMutiSelectSetting(false);
    EXPECT_FALSE(prefs->isMutiSelectOpen());
    prefs->resetChatPreference();
    EXPECT_EQ(prefs->fontSize(), 13);
    EXPECT_TRUE(prefs->isMutiSelectOpen());
    EXPECT_EQ(multi.count, 2);
    EXPECT_EQ((*stored())["openWndShortcut"], "1310720,46");
    EXPECT_EQ((*stored())["captureShortcut"], "1179648,0");
    EXPECT_EQ(prefs->openWndShortcut(), (KeyboardShortcut{46, 0x140000}));

    prefs->updateIsOpenCalendarStatus(true);  // unchanged: nothing stored
    EXPECT_FALSE(stored()->contains("IsOpenCalendarStatus"));
    PreferenceManagerTestEvents calendar(prefs->onOpenCalendarStatusChanged());
    prefs->updateIsOpenCalendarStatus(false);
    EXPECT_EQ(calendar.count, 1);
    EXPECT_EQ(prefs->getCachedSettingForKey("IsOpenCalendarStatus"), 0);
}

TEST_F(PreferenceManagerTest, WritersOnEightThreadsLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int round = 1; round <= kRounds; ++round)
                prefs->updateUserDefaults(Json(round * 100 + t), "stressKey" + std::to_string(t));
        });
    }
    for (auto& thread : threads) thread.join();
    const auto dictionary = stored();
    ASSERT_TRUE(dictionary);
    ASSERT_EQ(dictionary->size(), static_cast<std::size_t>(kThreads));
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ((*dictionary)["stressKey" + std::to_string(t)], kRounds * 100 + t) << t;
}

TEST_F(PreferenceManagerTest, UserSettingWithoutAClientFails) {
    ko::Error got;
    int calls = 0;
    prefs->updateFriendlyLevel(2, [&](const ko::Error& error) {
        ++calls;
        got = error;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.domain, "Server");
    EXPECT_EQ(got.code, -1);
}

TEST_F(PreferenceManagerTest, TheRegistryMakesThePreferenceManager) {
    auto imp = ko::BizFacadeImp::create(ko::ManagerClassTable::standard());
    imp->load();
    const auto made = imp->managerForClass("PreferenceManager");
    EXPECT_TRUE(std::dynamic_pointer_cast<ko::IPreferenceManager>(made));
    EXPECT_TRUE(std::dynamic_pointer_cast<ko::IPreferenceManagerForUI>(made));
    EXPECT_TRUE(imp->preferenceManager());
}

}  // namespace
