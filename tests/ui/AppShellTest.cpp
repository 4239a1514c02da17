// The program's shell and coordinator services over the facade: before the
// subsystems that answer them land, nobody counts as signed in, links wait,
// and every busy check lets the quit go on.
#include "UI/logic/AppShell.h"
#include "UiTestKit.h"

namespace {

using AppShellTest = uitest::UiTest;

TEST_F(AppShellTest, TheShellAnswersFromTheFacadesManagers) {
    ko::AppShell shell;
    EXPECT_FALSE(shell.isLoaded());
    EXPECT_FALSE(shell.isInMainWindow()) << "no manager before load";
    shell.load();
    ASSERT_TRUE(shell.isLoaded());
    scenario->inMainWindow = true;
    EXPECT_TRUE(shell.isInMainWindow());
    EXPECT_FALSE(shell.isLogin()) << "the login manager does not report its state yet";
    EXPECT_FALSE(shell.installing());
    shell.setIsApplicationActive(true);
    EXPECT_TRUE(scenario->trace->has("conversation.setActive=1"));
    EXPECT_FALSE(shell.decodeWebUrlReqeustMessage("ko://x")) << "no chat manager takes links yet";
    shell.clearSesion();
    EXPECT_TRUE(scenario->trace->has("login.logout"));
}

TEST_F(AppShellTest, TheCoordinatorShowsTheMainWindowAndItsChecksLetTheQuitGoOn) {
    ko::Facade::sharedInstance().load();
    ko::AppCoordinator coordinator;
    mainView()->close();
    coordinator.showWindows();
    EXPECT_TRUE(pumpUntil([&] { return mainView()->isVisible(); }));
    coordinator.setIsHidden(true);
    EXPECT_TRUE(ko::Facade::sharedInstance().uiManager()->isHidden());
    EXPECT_FALSE(coordinator.isWirelessCastGoing());
    int answered = 0;
    for (auto check : {&ko::IAppCoordinator::exitCheckFileTransfer, &ko::IAppCoordinator::exitCheckVoip,
                       &ko::IAppCoordinator::exitCheckSuperConf, &ko::IAppCoordinator::exitCheckSmartDevice,
                       &ko::IAppCoordinator::exitCheckWirelessCast})
        (coordinator.*check)([&](bool goOn) { answered += goOn ? 1 : 0; });
    EXPECT_EQ(answered, 5);
    coordinator.restartSelf("tips");
    EXPECT_EQ(relaunch->requests.size(), 1u);
}

}  // namespace
