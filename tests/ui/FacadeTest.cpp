// The UI facade: one per process, the order of load and clearSesion, and the
// registry-backed accessors that answer null (guarded calls do nothing) while
// there is no manager behind them.
#include "UI/logic/ChatManager.h"
#include "UI/logic/VoipUIManager.h"
#include "UiTestKit.h"

#include <barrier>
#include <thread>

namespace {

using ko::Facade;
using ko::guarded;
using uitest::UiTest;

using FacadeTest = UiTest;

// Whether each of the 30 registry-backed accessors answers something.
std::vector<std::pair<std::string, bool>> accessorPresence() {
    const Facade& f = Facade::sharedInstance();
    return {
        {"loginManager", f.loginManager() != nullptr},
        {"statisticManager", f.statisticManager() != nullptr},
        {"cloudFileManager", f.cloudFileManager() != nullptr},
        {"personManager", f.personManager() != nullptr},
        {"utilityManager", f.utilityManager() != nullptr},
        {"conversationManager", f.conversationManager() != nullptr},
        {"messageMananger", f.messageMananger() != nullptr},
        {"publicAccountManager", f.publicAccountManager() != nullptr},
        {"staffManager", f.staffManager() != nullptr},
        {"userManager", f.userManager() != nullptr},
        {"koServerManager", f.koServerManager() != nullptr},
        {"mediaManager", f.mediaManager() != nullptr},
        {"headManager", f.headManager() != nullptr},
        {"preferenceManager", f.preferenceManager() != nullptr},
        {"voipManager", f.voipManager() != nullptr},
        {"deviceManager", f.deviceManager() != nullptr},
        {"koUpdateManager", f.koUpdateManager() != nullptr},
        {"p2pFileManager", f.p2pFileManager() != nullptr},
        {"cloudResourceManager", f.cloudResourceManager() != nullptr},
        {"superConfManager", f.superConfManager() != nullptr},
        {"latestSearchManager", f.latestSearchManager() != nullptr},
        {"applicatonManager", f.applicatonManager() != nullptr},
        {"cloudNoteManager", f.cloudNoteManager() != nullptr},
        {"operationManager", f.operationManager() != nullptr},
        {"confRecordManager", f.confRecordManager() != nullptr},
        {"phoneContactManager", f.phoneContactManager() != nullptr},
        {"koChatManager", f.koChatManager() != nullptr},
        {"koDNSManager", f.koDNSManager() != nullptr},
        {"calendarManager", f.calendarManager() != nullptr},
        {"confOrderManager", f.confOrderManager() != nullptr},
    };
}

// The fakes registered by the fixture implement these; every other slot holds
// a manager that does not implement its interface yet.
const std::set<std::string> kFaked = {"loginManager",     "cloudFileManager",    "conversationManager",
                                      "messageMananger",  "koServerManager",     "publicAccountManager",
                                      "koUpdateManager",  "applicatonManager",   "confRecordManager",
                                      "voipManager",      "superConfManager",    "preferenceManager",
                                      "statisticManager", "cloudResourceManager"};

void expectGuardedCallsDoNothing() {
    const Facade& f = Facade::sharedInstance();
    EXPECT_FALSE(guarded(f.loginManager(), &ko::ILoginManagerForUI::isInMainWindow));
    EXPECT_EQ(guarded(f.confRecordManager(), &ko::IConfRecordManagerForUI::getUnReadConfRecordUnAnswerCount),
              0);
    EXPECT_EQ(guarded(f.loginManager(), &ko::ILoginManagerForUI::onLogin), nullptr);
    nlohmann::ordered_json info;
    EXPECT_FALSE(
        guarded(f.koUpdateManager(), &ko::IKoUpdateManagerForUI::checkInstallerPackage, std::nullopt, &info));
    guarded(f.loginManager(), &ko::ILoginManagerForUI::logout);
    guarded(f.publicAccountManager(), &ko::IPubAccountManagerForUI::deletePreviewPageHtml);
}

TEST_F(FacadeTest, AccessorsAnswerNullBeforeLoadAndGuardedCallsOnThemDoNothing) {
    EXPECT_FALSE(Facade::sharedInstance().isLoaded());
    EXPECT_EQ(Facade::sharedInstance().uiManager(), nullptr);
    EXPECT_EQ(Facade::sharedInstance().chatManager(), nullptr);
    EXPECT_EQ(Facade::sharedInstance().voipUIManager(), nullptr);
    const auto presence = accessorPresence();
    ASSERT_EQ(presence.size(), 30u);
    for (const auto& [name, present] : presence) EXPECT_FALSE(present) << name;
    expectGuardedCallsDoNothing();
    EXPECT_TRUE(scenario->trace->all().empty());
}

TEST_F(FacadeTest, AccessorsAnswerTheRegistrysManagersThroughTheirInterfacesOnly) {
    Facade::sharedInstance().load();
    for (const auto& [name, present] : accessorPresence())
        EXPECT_EQ(present, kFaked.count(name) == 1)
            << name << ": a manager without the interface answers null";
    const auto registry = ko::BizFacade::sharedInstance().bizFacadeImp();
    EXPECT_EQ(std::dynamic_pointer_cast<ko::BaseManager>(Facade::sharedInstance().messageMananger()),
              registry->managerForClass("MessageManager"));
    EXPECT_EQ(std::dynamic_pointer_cast<ko::BaseManager>(Facade::sharedInstance().applicatonManager()),
              registry->managerForClass("ApplicationManager"));
}

TEST_F(FacadeTest, TwoThreadsAskingAtOnceGetOneFacade) {
    std::barrier start(2);
    Facade* seen[2] = {nullptr, nullptr};
    std::thread a([&] {
        start.arrive_and_wait();
        seen[0] = &Facade::sharedInstance();
    });
    std::thread b([&] {
        start.arrive_and_wait();
        seen[1] = &Facade::sharedInstance();
    });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &Facade::sharedInstance());
}

TEST_F(FacadeTest, LoadMakesTheCoordinatorThenTheRegistryThenTheChatManagerThenLoadsTheCoordinator) {
    Facade& facade = Facade::sharedInstance();
    std::vector<std::string> steps;
    scenario->onLoginManagerMade = [&] {
        steps.push_back("registry");
        EXPECT_NE(facade.uiManager(), nullptr) << "the coordinator comes first";
        EXPECT_EQ(facade.chatManager(), nullptr);
    };
    scenario->onCheckInstaller = [&] {
        steps.push_back("coordinator load");
        EXPECT_NE(facade.chatManager(), nullptr) << "the chat manager exists before the coordinator loads";
    };
    scenario->onCloudDelegateSet = [&] {
        steps.push_back("chat delegate");
        EXPECT_NE(facade.uiManager()->chatWindowController(), nullptr) << "after the coordinator loaded";
        EXPECT_EQ(facade.voipUIManager(), nullptr) << "the call windows' manager comes last";
    };
    facade.load();
    EXPECT_EQ(steps, (std::vector<std::string>{"registry", "coordinator load", "chat delegate"}));
    EXPECT_EQ(scenario->chatDelegate.lock(),
              std::dynamic_pointer_cast<ko::ICloudFileChatDelegate>(facade.chatManager()));
    EXPECT_NE(facade.voipUIManager(), nullptr);
    EXPECT_EQ(ko::UIManager::sharedInstance(), facade.uiManager());
}

TEST_F(FacadeTest, TheChatDelegateAndTheCallWindowsManagerAreSetUpAlsoAfterAGateStopsStartUp) {
    scenario->writeUpdateRecord({{"isNeedInstall", 1}, {"version", "9.9.9"}, {"updateType", 1}});
    Facade::sharedInstance().load();
    const auto ui = Facade::sharedInstance().uiManager();
    EXPECT_TRUE(scenario->trace->has("update.install"));
    EXPECT_EQ(ui->chatWindowController(), nullptr) << "the gate stopped start-up";
    EXPECT_TRUE(scenario->trace->has("cloudFile.setChatDelegate"));
    EXPECT_NE(Facade::sharedInstance().voipUIManager(), nullptr);
}

TEST_F(FacadeTest, ASecondLoadChangesNothing) {
    Facade::sharedInstance().load();
    const auto ui = Facade::sharedInstance().uiManager();
    const auto chat = Facade::sharedInstance().chatManager();
    Facade::sharedInstance().load();
    EXPECT_EQ(Facade::sharedInstance().uiManager(), ui);
    EXPECT_EQ(Facade::sharedInstance().chatManager(), chat);
    EXPECT_EQ(windows->count("V2ChatWindowController"), 1);
}

TEST_F(FacadeTest, ClearSesionLogsOutClosesWindowsClearsAndDropsTheRegistryThenRemovesNotifications) {
    Facade& facade = Facade::sharedInstance();
    facade.load();
    const auto before = scenario->trace->all().size();
    facade.clearSesion();
    const auto all = scenario->trace->all();
    const std::vector<std::string> after(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(after, (std::vector<std::string>{"login.logout", "V2ChatWindowController.close",
                                               "conversation.clearSession", "notifier.removeAll"}));
    EXPECT_EQ(facade.loginManager(), nullptr);
    EXPECT_NE(facade.uiManager(), nullptr);
    EXPECT_NE(facade.chatManager(), nullptr);
    EXPECT_NE(facade.voipUIManager(), nullptr);
    expectGuardedCallsDoNothing();
}

}  // namespace
