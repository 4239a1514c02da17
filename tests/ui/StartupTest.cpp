// The program's start and end of the user interface: the facade builds it,
// the main window comes up centred and key with its login placeholder, and
// the end clears the session; without a view factory nothing breaks.
#include "UI/logic/Startup.h"
#include "UiTestKit.h"

namespace {

using uitest::UiTest;

class FakeStrings : public ko::ILocalizedStrings {
public:
    std::string localizedString(const std::string& key) const override {
        return key == "global_ProductName" ? "ZantoKo Desktop" : key;
    }
};

using StartupTest = UiTest;

TEST_F(StartupTest, LoadingShowsTheMainWindowWithThePlaceholderAndClearingEndsTheSession) {
    ko::UiPorts ports = ko::uiPorts();
    ports.strings = std::make_shared<FakeStrings>();
    ko::installUiPorts(ports);

    ko::loadUserInterface();
    const auto view = mainView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->placeholder, "ZantoKo Desktop");
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->isKey());
    EXPECT_GE(view->centred, 1);
    EXPECT_NE(ko::Facade::sharedInstance().loginManager(), nullptr);

    ko::clearUserInterface();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(ko::Facade::sharedInstance().loginManager(), nullptr);
    EXPECT_TRUE(scenario->trace->has("notifier.removeAll"));
}

TEST_F(StartupTest, TheProgramsOwnManagersStartAndEndTheUserInterfaceToo) {
    // What the program runs: the standard classes, none of them a user-interface fake.
    ko::BizFacade::sharedInstance().setManagerClasses(ko::ManagerClassTable::standard());
    ko::loadUserInterface();
    const auto view = mainView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isKey());
    EXPECT_EQ(view->placeholder, "ZantoKo");
    EXPECT_EQ(ko::Facade::sharedInstance().uiManager()->resources().size(), 0u)
        << "no manager implements its events yet";
    ko::clearUserInterface();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(ko::BizFacade::sharedInstance().bizFacadeImp(), nullptr);
}

TEST_F(StartupTest, WithoutAViewFactoryStartUpRunsWithoutWindows) {
    ko::UiPorts ports = ko::uiPorts();
    ports.views = nullptr;
    ko::installUiPorts(ports);
    ko::loadUserInterface();
    const auto ui = ko::Facade::sharedInstance().uiManager();
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(ui->chatWindowController(), nullptr);
    EXPECT_EQ(ui->chatWindow(), nullptr);
    ui->showWindows();
    ui->reopenApp();
    ko::clearUserInterface();
}

TEST_F(StartupTest, EndingBeforeTheUserInterfaceWasBuiltClearsNothing) {
    ko::BizFacade::sharedInstance().load();
    ko::clearUserInterface();
    EXPECT_FALSE(scenario->trace->has("login.logout"));
    EXPECT_FALSE(scenario->trace->has("notifier.removeAll"));
}

TEST(WindowFactoryTest, EveryNameTheCoordinatorUsesHasAControllerOfItsInterfaceAndUnknownNamesAreRefused) {
    ko::installUiPorts({});
    ko::WindowFactory factory;
    const auto is = [&]<class I>(const char* name, std::type_identity<I>) {
        return std::dynamic_pointer_cast<I>(factory.makeWindowController(name)) != nullptr;
    };
    EXPECT_TRUE(is("V2ChatWindowController", std::type_identity<ko::IV2ChatWindowController>{}));
    EXPECT_TRUE(
        is("MessageManagerWindowController", std::type_identity<ko::IMessageManagerWindowController>{}));
    EXPECT_TRUE(
        is("ContactSelectorWindowController", std::type_identity<ko::IContactSelectorWindowController>{}));
    EXPECT_TRUE(is("PreferenceWindowController", std::type_identity<ko::IPreferenceWindowController>{}));
    EXPECT_TRUE(is("UpdateKoController", std::type_identity<ko::IUpdateKoController>{}));
    EXPECT_TRUE(is("SetAvatarWindowController", std::type_identity<ko::ISetAvatarWindowController>{}));
    EXPECT_TRUE(
        is("DataMigrationWindowController", std::type_identity<ko::IDataMigrationWindowController>{}));
    kotest::LogCapture log;
    EXPECT_EQ(factory.makeWindowController("NoSuchWindowController"), nullptr);
    EXPECT_TRUE(uitest::logged(log, "no window controller named \"NoSuchWindowController\""));
}

}  // namespace
