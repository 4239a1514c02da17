// The coordinator's windows: menus that follow the online status, the main
// window's start-up, reopening and keeping on screen, geometry and focus
// queries, and the windows made on first use.
#include "UiTestKit.h"

namespace {

using ko::MainMenuModel;
using ko::Rect;
using nlohmann::ordered_json;
using uitest::UiTest;

constexpr auto kApp = MainMenuModel::kApplicationMenu;
constexpr auto kHelp = MainMenuModel::kHelpMenu;

class FakeLeftPanel : public ko::ILeftPanelViewController {
public:
    Rect viewBounds() const override { return {0, 0, 260, 600}; }
    bool isHaveUnreadChat() const override { return unread; }
    bool unread = false;
};

class FakeEditor : public ko::IChatEditorViewController {};

class FakeChatView : public ko::IChatViewController {
public:
    std::shared_ptr<ko::IChatEditorViewController> editorViewController() const override { return editor; }
    Rect viewFrame() const override { return {260, 0, 540, 600}; }
    std::optional<ChatContext> context() const override { return std::nullopt; }
    std::shared_ptr<FakeEditor> editor = std::make_shared<FakeEditor>();
};

class FakePopUp : public ko::IPopUpChatWndController {
public:
    std::shared_ptr<ko::IWindowView> window() const override { return view; }
    std::shared_ptr<ko::IChatViewController> chatViewController() const override { return chat; }
    std::shared_ptr<ko::IChatEditorViewController> chatEditorVC() const override { return chat->editor; }
    std::shared_ptr<uitest::FakeWindowView> view = std::make_shared<uitest::FakeWindowView>("popup", nullptr);
    std::shared_ptr<FakeChatView> chat = std::make_shared<FakeChatView>();
};

class FakeMultiChat : public ko::IMultiChatViewManager {
public:
    std::shared_ptr<ko::IPopUpChatWndController> chatKeyWindow() const override {
        return popUp && popUp->view->isKey() ? popUp : nullptr;
    }
    std::shared_ptr<ko::IPopUpChatWndController> hasPopChatObj(const std::string& key) const override {
        return key == "3940000000_2" ? popUp : nullptr;
    }
    std::shared_ptr<FakePopUp> popUp;
};

// The main window's controller with a chat view, a left panel and torn-out chats.
class FakeChatWindowController : public ko::IV2ChatWindowController {
public:
    explicit FakeChatWindowController(std::shared_ptr<uitest::Trace> trace)
        : view(std::make_shared<uitest::FakeWindowView>("V2ChatWindowController", trace)),
          trace(std::move(trace)) {}
    std::shared_ptr<ko::IWindowView> window() const override { return view; }
    void showWindow() override { view->showAndMakeKey(); }
    void close() override { view->close(); }
    std::shared_ptr<ko::IChatViewController> chatViewController() const override { return chat; }
    std::shared_ptr<ko::ILeftPanelViewController> leftPanelViewController() const override {
        return leftPanel;
    }
    std::shared_ptr<ko::IMultiChatViewManager> multiChatViewManager() const override { return multiChat; }
    FirstResponder firstResponder() const override { return responder; }
    void loginDidSuccess() override {}
    void refreshGif() override { trace->add("chat.refreshGif"); }
    void switchToRecentChatPanel() override { trace->add("chat.recentPanel"); }
    void switchToConfRecordPanel() override { trace->add("chat.confRecordPanel"); }
    Rect getEmotionIconRect() const override { return {}; }

    std::shared_ptr<uitest::FakeWindowView> view;
    std::shared_ptr<uitest::Trace> trace;
    std::shared_ptr<FakeChatView> chat;
    std::shared_ptr<FakeLeftPanel> leftPanel = std::make_shared<FakeLeftPanel>();
    std::shared_ptr<FakeMultiChat> multiChat = std::make_shared<FakeMultiChat>();
    FirstResponder responder = FirstResponder::kOther;
};

class FakeDock : public ko::IDock {
public:
    void show() override {}
    int unReadMessageCount() const override { return messages; }
    int unReadAppContactCount() const override { return appContacts; }
    int messages = 0;
    int appContacts = 0;
};

class UIManagerWindowsTest : public UiTest {
protected:
    // Loads the facade with the fake main window controller.
    std::shared_ptr<ko::UIManager> loadWithFakeChatWindow() {
        windows->overrides["V2ChatWindowController"] = [this] {
            chatWindow = std::make_shared<FakeChatWindowController>(scenario->trace);
            return chatWindow;
        };
        ko::Facade::sharedInstance().load();
        return ko::Facade::sharedInstance().uiManager();
    }
    std::shared_ptr<FakeChatWindowController> chatWindow;
};

TEST_F(UIManagerWindowsTest, StartUpShowsTheMainWindowCentredAndKeyWithTheLoginPlaceholder) {
    ko::Facade::sharedInstance().load();
    const auto view = mainView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->placeholder, "ZantoKo");
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->isKey());
    EXPECT_GE(view->centred, 1);
    EXPECT_GE(application->activations, 1);
    EXPECT_EQ(views->made, std::vector<std::string>{"V2ChatWindowController"})
        << "no other window at start-up";
}

TEST_F(UIManagerWindowsTest, TheInitialiserMakesNoWindowAndEachSlotIsMadeOnceOnFirstUse) {
    const auto ui = ko::UIManager::create();
    EXPECT_TRUE(windows->asked.empty());
    EXPECT_EQ(ui->forwardMessageQueue()->label(), "forwardMessageQueue");
    EXPECT_TRUE(ui->browserControllerDict().empty());

    const auto messages = ui->messageManagerController();
    const auto selector = ui->contactSelectorController();
    const auto preferences = ui->preferenceWindowController();
    ASSERT_NE(messages, nullptr);
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(ui->messageManagerController(), messages);
    EXPECT_EQ(ui->contactSelectorController(), selector);
    ui->showPreferenceWindow();
    ui->showPreferenceWindow(2);
    EXPECT_EQ(ui->preferenceWindowController(), preferences);
    for (const char* name :
         {"MessageManagerWindowController", "ContactSelectorWindowController", "PreferenceWindowController"})
        EXPECT_EQ(windows->count(name), 1) << name;
    const auto view = views->view("PreferenceWindowController");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->centred, 2);
}

TEST_F(UIManagerWindowsTest, AnAvatarWindowIsMadeAfreshEachTimeAndThePreviousOneClosed) {
    const auto ui = ko::UIManager::create();
    ui->showChangeHeadWindow();
    const auto first = ui->setAvatarWindowController();
    const auto firstView = views->view("SetAvatarWindowController");
    ui->showChangeHeadWindow();
    EXPECT_NE(ui->setAvatarWindowController(), first);
    EXPECT_FALSE(firstView->isVisible());
    EXPECT_TRUE(views->view("SetAvatarWindowController")->isVisible());

    kotest::LogCapture log;
    ui->showChangeGroupHeadWindow(2000123);
    EXPECT_NE(ui->setGroupAvatarWindowController(), nullptr);
    EXPECT_NE(ui->setGroupAvatarWindowController(), ui->setAvatarWindowController());
    EXPECT_TRUE(uitest::logged(log, "点击群组头像修改头像，展示修改头像界面--groupId=2000123"));
}

TEST_F(UIManagerWindowsTest, TheManualServerResetItemIsShownOnlyWithTheManualSetting) {
    for (const bool manual : {false, true}) {
        SCOPED_TRACE(manual);
        TearDown();
        scenario = std::make_shared<uitest::Scenario>();
        SetUp();
        scenario->manualServer = manual;
        ko::Facade::sharedInstance().load();
        ASSERT_NE(menu->item(kApp, 4), nullptr);
        EXPECT_EQ(menu->item(kApp, 4)->hidden, !manual);
    }
}

TEST_F(UIManagerWindowsTest, StatusChangesEnableTheSignedInItemsExceptForOfflineAndIgnoreOtherData) {
    ko::Facade::sharedInstance().load();
    const auto enabled = [&] {
        return std::vector<bool>{menu->isEffectivelyEnabled(kApp, 2), menu->isEffectivelyEnabled(kApp, 3),
                                 menu->isEffectivelyEnabled(kHelp, 1), menu->menu(kApp).autoenablesItems,
                                 menu->menu(kHelp).autoenablesItems};
    };
    const std::vector<bool> on(5, true), off(5, false);
    EXPECT_EQ(enabled(), off) << "start-up starts offline";

    struct Change {
        const char* name;
        std::any data;
        std::vector<bool> after;
        bool deletesPreview;
    };
    const std::vector<Change> changes = {
        {"online", ordered_json{{"user", 1}, {"newStatus", 1}, {"previousStatus", 5}}, on, false},
        {"away keeps them", ordered_json{{"newStatus", 3}, {"previousStatus", 1}}, on, false},
        {"not a dictionary", ordered_json::array({5}), on, false},
        {"no data", std::any(), on, false},
        {"a text", std::any(std::string("5")), on, false},
        {"offline", ordered_json{{"newStatus", 5}, {"previousStatus", 3}}, off, true},
        {"busy", ordered_json{{"newStatus", 2}, {"previousStatus", 5}}, on, false},
    };
    const int observer = menu->addObserver([this] { scenario->trace->add("menu.changed"); });
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const auto before = scenario->trace->all().size();
        login()->status->fireEvent(login().get(), c.data);
        EXPECT_EQ(enabled(), c.after);
        const auto all = scenario->trace->all();
        const std::vector<std::string> happened(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        if (c.deletesPreview) {
            ASSERT_GE(happened.size(), 2u);
            EXPECT_EQ(happened.front(), "pub.deletePreviewPageHtml") << "the preview page goes first";
            EXPECT_EQ(happened[1], "menu.changed");
        } else {
            EXPECT_EQ(std::count(happened.begin(), happened.end(), "pub.deletePreviewPageHtml"), 0);
        }
    }
    menu->removeObserver(observer);
}

TEST_F(UIManagerWindowsTest, MenuChangesFromAnotherThreadWaitForTheMainThread) {
    ko::Facade::sharedInstance().load();
    const auto ui = ko::Facade::sharedInstance().uiManager();
    std::thread([ui] { ui->changeMenuitemStatus(1); }).join();
    EXPECT_FALSE(menu->isEffectivelyEnabled(kApp, 2));
    ASSERT_TRUE(pumpUntil([&] { return menu->isEffectivelyEnabled(kApp, 2); }));
}

TEST_F(UIManagerWindowsTest, ReopeningPicksThePanelOnlyWhenTheWindowWasOnScreen) {
    struct Row {
        const char* name;
        bool onScreen;
        int dockMessages, unansweredCalls, appContacts;
        bool unreadChat;
        const char* panel;  // nullptr: no switch
    };
    const std::vector<Row> rows = {
        {"unread messages", true, 3, 2, 1, true, "chat.recentPanel"},
        {"unanswered calls", true, 0, 2, 1, true, "chat.confRecordPanel"},
        {"application contacts", true, 0, 0, 1, true, "chat.recentPanel"},
        {"an unread chat", true, 0, 0, 0, true, "chat.recentPanel"},
        {"nothing unread", true, 0, 0, 0, false, nullptr},
        {"hidden window", false, 3, 2, 1, true, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        scenario = std::make_shared<uitest::Scenario>();
        SetUp();
        const auto ui = loadWithFakeChatWindow();
        auto dock = std::make_shared<FakeDock>();
        dock->messages = row.dockMessages;
        dock->appContacts = row.appContacts;
        ui->setDockTile(dock);
        scenario->unansweredCalls = row.unansweredCalls;
        chatWindow->leftPanel->unread = row.unreadChat;
        if (!row.onScreen) chatWindow->view->close();
        const auto before = scenario->trace->all().size();

        ui->reopenApp();

        const auto all = scenario->trace->all();
        const std::vector<std::string> happened(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        const auto count = [&](const char* what) {
            return std::count(happened.begin(), happened.end(), what);
        };
        EXPECT_EQ(count("chat.refreshGif"), 1);
        EXPECT_EQ(count("chat.recentPanel") + count("chat.confRecordPanel"), row.panel ? 1 : 0);
        if (row.panel) {
            EXPECT_EQ(count(row.panel), 1);
        }
        EXPECT_TRUE(chatWindow->view->isVisible()) << "the window is shown either way";
        EXPECT_EQ(count("conversation.setActive=1"), row.onScreen ? 0 : 1);
    }
}

TEST_F(UIManagerWindowsTest, AWindowIsCentredWhenLessThanTwentyPointsOfItRemainOnTheVisibleArea) {
    const auto ui = loadWithFakeChatWindow();
    const Rect area{0, 30, 1920, 1050};  // y-down: its bottom edge is at 1080
    struct Place {
        const char* name;
        Rect frame;
        bool centred;
    };
    const std::vector<Place> places = {
        {"top edge 19 points above the bottom", {100, 1080 - 19, 800, 600}, true},
        {"top edge 20 points above the bottom", {100, 1080 - 20, 800, 600}, false},
        {"top edge 21 points above the bottom", {100, 1080 - 21, 800, 600}, false},
        {"wholly above the area", {100, 30 - 601, 800, 600}, true},
        {"bottom edge just inside the top", {100, 30 - 599, 800, 600}, false},
        {"wholly right of the area", {1921, 100, 800, 600}, true},
        {"left edge at the area's right", {1920, 100, 800, 600}, false},
        {"19 points left in on the left", {-781, 100, 800, 600}, true},
        {"21 points left in on the left", {-779, 100, 800, 600}, false},
        {"well inside", {100, 100, 800, 600}, false},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        chatWindow->view->visibleFrame = area;
        chatWindow->view->rect = p.frame;
        chatWindow->view->centred = 0;
        ui->adjustChatWindowOrigin();
        EXPECT_EQ(chatWindow->view->centred, p.centred ? 1 : 0);
    }
}

TEST_F(UIManagerWindowsTest, TheOnScreenCheckLogsBothFrames) {
    const auto ui = loadWithFakeChatWindow();
    chatWindow->view->rect = {10, 20, 800, 600};
    kotest::LogCapture log;
    ui->adjustChatWindowOrigin();
    EXPECT_TRUE(
        uitest::logged(log,
                       "屏幕的位置为：x=0.000000;y=30.000000;width=1920.000000;height=1050.000000;"
                       "会话窗口的位置为：x=10.000000;y=20.000000,width=800.000000;height=600.000000"));
}

TEST_F(UIManagerWindowsTest, GeometryAndFocusQueriesWithoutWindowsAnswerZero) {
    const auto ui = ko::UIManager::create();
    EXPECT_EQ(ui->chatWindow(), nullptr);
    EXPECT_EQ(ui->mainChatWindow(), nullptr);
    EXPECT_TRUE(ui->mainWindowsScreeRect().isZero());
    EXPECT_TRUE(ui->mainWindowRect().isZero());
    EXPECT_TRUE(ui->mainChatviewRect().isZero());
    EXPECT_TRUE(ui->getWindowRect(3940000000, 2).isZero());
    EXPECT_EQ(ui->mainChatWindowLeftPanelWidth(), 0);
    EXPECT_FALSE(ui->isMainWindowZoomed());
    EXPECT_FALSE(ui->isEditViewFocus());
    EXPECT_FALSE(ui->isChatMessageViewFocus());
    EXPECT_EQ(ui->currentChatViewController(), nullptr);
    EXPECT_EQ(ui->currentChatEditorVC(), nullptr);
    ui->moveMainWindow({1, 2, 3, 4});
    ui->adjustChatWindowOrigin();
    ui->showWindows();
    ui->reopenApp();
}

TEST_F(UIManagerWindowsTest, TheCurrentChatFollowsTheKeyWindowAndIsNoneWhenNoChatWindowIsKey) {
    const auto ui = loadWithFakeChatWindow();
    chatWindow->chat = std::make_shared<FakeChatView>();
    auto popUp = std::make_shared<FakePopUp>();
    chatWindow->multiChat->popUp = popUp;

    ASSERT_TRUE(chatWindow->view->isKey());
    EXPECT_EQ(ui->currentChatViewController(), chatWindow->chat);
    EXPECT_EQ(ui->currentChatEditorVC(), chatWindow->chat->editor);

    chatWindow->view->key = false;
    popUp->view->key = true;
    EXPECT_EQ(ui->currentChatViewController(), popUp->chat);
    EXPECT_EQ(ui->currentChatEditorVC(), popUp->chat->editor);
    EXPECT_EQ(ui->mainChatWindow(), popUp->view);

    popUp->view->key = false;
    EXPECT_EQ(ui->currentChatViewController(), nullptr);
    EXPECT_EQ(ui->currentChatEditorVC(), nullptr);
    EXPECT_EQ(ui->mainChatWindow(), chatWindow->view);
}

TEST_F(UIManagerWindowsTest, GeometryQueriesReadTheMainOrTheTornOutWindow) {
    const auto ui = loadWithFakeChatWindow();
    chatWindow->chat = std::make_shared<FakeChatView>();
    auto popUp = std::make_shared<FakePopUp>();
    popUp->view->rect = {5, 6, 400, 300};
    chatWindow->multiChat->popUp = popUp;
    chatWindow->view->rect = {0, 0, 1920, 1000};

    EXPECT_EQ(ui->mainWindowsScreeRect(), (Rect{0, 0, 1920, 1080}));
    EXPECT_TRUE(ui->isMainWindowZoomed());
    EXPECT_EQ(ui->mainChatviewRect(), (Rect{260, 0, 540, 600}));
    EXPECT_EQ(ui->mainChatWindowLeftPanelWidth(), 260);
    EXPECT_EQ(ui->getWindowRect(3940000000, 2), (Rect{5, 6, 400, 300})) << "the torn-out chat's window";
    EXPECT_EQ(ui->getWindowRect(3940000000, 3), (Rect{0, 0, 1920, 1000})) << "not torn out: the main window";
    ui->moveChatWindow({7, 8, 500, 400}, 3940000000, 2);
    EXPECT_EQ(popUp->view->rect, (Rect{7, 8, 500, 400}));
    ui->moveChatWindow({9, 9, 900, 700}, 1, 2);
    EXPECT_EQ(chatWindow->view->rect, (Rect{9, 9, 900, 700}));

    using FR = ko::IV2ChatWindowController::FirstResponder;
    chatWindow->responder = FR::kChatEditor;
    EXPECT_TRUE(ui->isEditViewFocus());
    EXPECT_FALSE(ui->isChatMessageViewFocus());
    chatWindow->responder = FR::kMessageList;
    EXPECT_FALSE(ui->isEditViewFocus());
    EXPECT_TRUE(ui->isChatMessageViewFocus());
    chatWindow->chat = nullptr;
    chatWindow->responder = FR::kChatEditor;
    EXPECT_FALSE(ui->isEditViewFocus()) << "no chat view, no editor";
}

TEST_F(UIManagerWindowsTest, ShowingTheWindowsFollowsWhereTheUserIs) {
    struct Row {
        const char* name;
        bool inMainWindow, kickedOff;
    };
    for (const auto& row :
         {Row{"login view", false, false}, Row{"signed in", true, false}, Row{"kicked off", true, true}}) {
        SCOPED_TRACE(row.name);
        TearDown();
        scenario = std::make_shared<uitest::Scenario>();
        SetUp();
        const auto ui = loadWithFakeChatWindow();
        scenario->inMainWindow = row.inMainWindow;
        scenario->kickedOff = row.kickedOff;
        chatWindow->view->close();
        ui->setIsHidden(true);
        chatWindow->view->rect = {100, 5000, 800, 600};  // off the screen
        const int activations = application->activations;

        ui->showWindows();

        EXPECT_FALSE(ui->isHidden());
        EXPECT_TRUE(chatWindow->view->isKey()) << "in front, by itself or through the chat manager";
        EXPECT_GT(application->activations, activations);
        EXPECT_EQ(chatWindow->view->rect.y, (1050 - 600) / 2.0 + 30) << "brought back on screen";
    }
}

TEST_F(UIManagerWindowsTest, ClosingAllWindowsClosesOnlyTheOpenOnesAndKeepsTheSlots) {
    const auto ui = loadWithFakeChatWindow();
    const auto messages = ui->messageManagerController();
    kotest::LogCapture log;
    ui->clearSesion();
    EXPECT_TRUE(uitest::logged(log, "关闭所有弹窗--->"));
    EXPECT_FALSE(chatWindow->view->isVisible());
    EXPECT_EQ(ui->messageManagerController(), messages);
    EXPECT_EQ(scenario->trace->has("MessageManagerWindowController.close"), false) << "it was never shown";
}

}  // namespace
