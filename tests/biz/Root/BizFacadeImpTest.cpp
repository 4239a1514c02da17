#include "Biz/Root/BizFacadeImp.h"

#include "Biz/Common/UtilityManager.h"
#include "Biz/Facade/BaseManager.h"
#include "Biz/Root/PendingManagers.h"
#include "biz/fakes/FakeBusiness.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ko::BizFacadeImp;
using kotest::FakeRegistry;

const std::vector<std::string> kSessionList = {
    "PersonManager",      "KoChatManager",       "PublicAccountManager", "ConversationManager",
    "StaffManager",       "LatestSearchManager", "MessageManager",       "UtilityManager",
    "UserManager",        "MediaManager",        "VoipManager",          "SuperConfManager",
    "HeadManager",        "KoUpdateManager",     "P2PFileManager",       "CloudResourceManager",
    "ApplicationManager", "CloudNoteManager",    "OperationManager",     "DeviceManager",
    "ConfRecordManager",  "PhoneContactManager", "CalendarManager",      "ConfOrderManager"};

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<ko::BaseManager>>& managers) {
    std::vector<std::string> names;
    for (const auto& manager : managers) names.push_back(manager->className());
    return names;
}

int linesContaining(const kotest::LogCapture& capture, const std::string& text) {
    const auto lines = capture.lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
        return line.message.find(text) != std::string::npos;
    }));
}

TEST(BizFacadeImpTest, LoadCreatesThe31ManagersInOrderAndListsThe24SessionManagers) {
    FakeRegistry registry;
    const auto created = registry.journal->managersThatGot("created");
    ASSERT_EQ(created.size(), BizFacadeImp::kManagerCount);
    for (std::size_t i = 0; i < created.size(); ++i)
        EXPECT_EQ(created[i], BizFacadeImp::kManagerClassNames[i]);
    EXPECT_EQ(namesOf(registry.imp->bizManagers()), kSessionList);
    for (const auto name : BizFacadeImp::kManagerClassNames) {
        const auto manager = registry.imp->managerForClass(name);
        ASSERT_TRUE(manager) << name;
        EXPECT_EQ(manager->className(), name);
        EXPECT_EQ(manager->bizFacadeImp(), registry.imp);
    }
}

TEST(BizFacadeImpTest, StandardClassesLandInTheirOwnTypedSlots) {
    const auto imp = BizFacadeImp::create();
    imp->load();
    EXPECT_EQ(imp->bizManagers().size(), BizFacadeImp::kSessionListSize);
    // Each typed accessor answers its own slot's manager.
    EXPECT_EQ(imp->loginManager(), imp->managerForClass("LoginManager"));
    EXPECT_EQ(imp->utilityManager(), imp->managerForClass("UtilityManager"));
    EXPECT_EQ(imp->p2PFileManager(), imp->managerForClass("P2PFileManager"));
    EXPECT_EQ(imp->resourceProxyTransferManager(), imp->managerForClass("ResourceProxyTransferManager"));
    EXPECT_EQ(imp->applicationManager(), imp->managerForClass("ApplicationManager"));
    EXPECT_EQ(imp->statisticManager(), imp->managerForClass("StatisticManager"));
    EXPECT_EQ(imp->confOrderManager(), imp->managerForClass("ConfOrderManager"));
    // Subsystems not built yet do not implement the interfaces their accessors are typed by.
    EXPECT_EQ(imp->koServerManager(),
              std::dynamic_pointer_cast<ko::IKoServerManager>(imp->managerForClass("KoServerManager")));
    EXPECT_TRUE(imp->koServerManager());
    EXPECT_FALSE(imp->personManager());
}

TEST(BizFacadeImpTest, AMissingClassLeavesItsSlotEmptyAndLogsAnError) {
    auto journal = std::make_shared<kotest::HookJournal>();
    auto table = kotest::hookJournalTable(journal);
    table.remove("MediaManager");
    kotest::LogCapture capture;
    const auto imp = BizFacadeImp::create(table);
    imp->load();
    EXPECT_FALSE(imp->managerForClass("MediaManager"));
    EXPECT_FALSE(imp->mediaManager());
    EXPECT_EQ(imp->bizManagers().size(), BizFacadeImp::kSessionListSize - 1);
    EXPECT_EQ(capture.errorsContaining("no manager class named MediaManager"), 1);
    // Its neighbours are unaffected.
    EXPECT_TRUE(imp->managerForClass("VoipManager"));
}

TEST(BizFacadeImpTest, LoadLocalDataRunsOncePerProcessStatisticManagerFirst) {
    FakeRegistry registry;
    kotest::LogCapture capture;
    registry.imp->loadLocalData();
    auto expected = kSessionList;
    expected.insert(expected.begin(), "StatisticManager");
    EXPECT_EQ(registry.journal->managersThatGot("loadLocalData"), expected);
    EXPECT_EQ(linesContaining(capture, "begin loadLocalData:0 PersonManager"), 1);
    EXPECT_EQ(linesContaining(capture, "end loadLocalData:23 ConfOrderManager"), 1);

    // Again, and through a second registry: nothing is called or logged.
    const auto before = capture.lines().size();
    registry.imp->loadLocalData();
    FakeRegistry second;
    second.imp->loadLocalData();
    EXPECT_EQ(registry.journal->managersThatGot("loadLocalData").size(), expected.size());
    EXPECT_TRUE(second.journal->managersThatGot("loadLocalData").empty());
    EXPECT_EQ(capture.lines().size(), before);
}

TEST(BizFacadeImpTest, EveryLoadSessionPrecedesEveryLoadDelaySession) {
    FakeRegistry registry;
    kotest::LogCapture capture;
    registry.imp->loadSession();
    std::vector<std::string> hooks;
    for (const auto& entry : registry.journal->entries())
        if (entry.rfind("created:", 0) != 0) hooks.push_back(entry);
    ASSERT_EQ(hooks.size(), 2 * kSessionList.size());
    for (std::size_t i = 0; i < kSessionList.size(); ++i) {
        EXPECT_EQ(hooks[i], "loadSession:" + kSessionList[i]);
        EXPECT_EQ(hooks[kSessionList.size() + i], "loadDelaySession:" + kSessionList[i]);
    }
    EXPECT_EQ(linesContaining(capture, "begin loadsession:"), 24);
    EXPECT_EQ(linesContaining(capture, "begin loadsession:0 PersonManager"), 1);
    EXPECT_EQ(linesContaining(capture, "begin loadsession:23 ConfOrderManager"), 1);
}

TEST(BizFacadeImpTest, ClearSessionClearsTheListThenStatisticsThenCleansTheDatabase) {
    FakeRegistry registry;
    kotest::LogCapture capture;
    registry.imp->clearSession();
    std::vector<std::string> hooks;
    for (const auto& entry : registry.journal->entries())
        if (entry.rfind("created:", 0) != 0) hooks.push_back(entry);
    std::vector<std::string> expected;
    for (const auto& name : kSessionList) expected.push_back("clearSession:" + name);
    expected.push_back("clearSession:StatisticManager");
    expected.push_back("cleanUpDb:KoServerManager");
    EXPECT_EQ(hooks, expected);
    EXPECT_EQ(linesContaining(capture, "end clearSession:23 ConfOrderManager"), 1);

    // The list is empty, the slots keep their managers, later passes reach no listed manager.
    EXPECT_TRUE(registry.imp->bizManagers().empty());
    for (const auto name : BizFacadeImp::kManagerClassNames) EXPECT_TRUE(registry.imp->managerForClass(name));
    const auto count = registry.journal->entries().size();
    registry.imp->saveToDB();
    registry.imp->loadSession();
    EXPECT_EQ(registry.journal->entries().size(), count);
}

TEST(BizFacadeImpTest, ManagersOffTheListNeverSeeAHookButStatisticsGetsItsTwo) {
    FakeRegistry registry;
    registry.imp->loadLocalData();
    registry.imp->loadSession();
    registry.imp->saveToDB();
    registry.imp->clearSession();
    for (const char* name : {"KoServerManager", "LoginManager", "KoDNSManager", "CloudFileManager",
                             "ResourceProxyTransferManager", "PreferenceManager"}) {
        for (const auto& entry : registry.journal->entries()) {
            const bool isHook = entry.rfind("created:", 0) != 0 && entry.rfind("cleanUpDb:", 0) != 0;
            EXPECT_FALSE(isHook && entry.ends_with(std::string(":") + name)) << entry;
        }
    }
    std::vector<std::string> statistic;
    for (const auto& entry : registry.journal->entries())
        if (entry.ends_with(":StatisticManager")) statistic.push_back(entry);
    EXPECT_EQ(statistic,
              (std::vector<std::string>{"created:StatisticManager", "loadLocalData:StatisticManager",
                                        "clearSession:StatisticManager"}));
    EXPECT_EQ(registry.journal->managersThatGot("saveToDB"), kSessionList);
}

TEST(BizFacadeImpTest, AConstructorFindsEarlierManagersButNotLaterOnes) {
    auto journal = std::make_shared<kotest::HookJournal>();
    auto table = kotest::hookJournalTable(journal);
    bool sawServer = false;
    bool sawHead = true;
    table.set("MessageManager", [&](const std::shared_ptr<BizFacadeImp>& imp) {
        sawServer = imp->koServerManager() != nullptr;             // row 1
        sawHead = imp->managerForClass("HeadManager") != nullptr;  // row 18
        return std::make_shared<kotest::JournalManager>(imp, "MessageManager", journal);
    });
    const auto imp = BizFacadeImp::create(table);
    imp->load();
    EXPECT_TRUE(sawServer);
    EXPECT_FALSE(sawHead);
}

TEST(BizFacadeImpTest, AThrowingHookEndsItsPass) {
    auto journal = std::make_shared<kotest::HookJournal>();
    auto table = kotest::hookJournalTable(journal);
    struct Failing : kotest::JournalManager {
        using JournalManager::JournalManager;
        void saveToDB() override { throw std::runtime_error("disk full"); }
    };
    table.set("StaffManager",
              [journal](const auto& imp) { return std::make_shared<Failing>(imp, "StaffManager", journal); });
    const auto imp = BizFacadeImp::create(table);
    imp->load();
    EXPECT_THROW(imp->saveToDB(), std::runtime_error);
    EXPECT_EQ(journal->managersThatGot("saveToDB"),
              (std::vector<std::string>{"PersonManager", "KoChatManager", "PublicAccountManager",
                                        "ConversationManager"}));
}

TEST(BizFacadeImpTest, OfflineTellsTheGroupChatManager) {
    FakeRegistry registry;
    registry.imp->offlineToDB();
    EXPECT_EQ(registry.chats()->m_marksCleared, 1);
}

TEST(BizFacadeImpTest, SetManagerStoresByClassNameAndRefusesUnknownNames) {
    const auto imp = BizFacadeImp::create();
    const auto manager = std::make_shared<ko::HeadManager>(imp);
    EXPECT_TRUE(imp->setManager("HeadManager", manager));
    EXPECT_EQ(imp->headManager(), manager);
    EXPECT_FALSE(imp->setManager("NoSuchManager", manager));
    EXPECT_FALSE(imp->managerForClass("NoSuchManager"));
}

}  // namespace
