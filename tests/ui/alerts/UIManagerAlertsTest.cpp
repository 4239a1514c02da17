// The coordinator's alerts, toasts, emotion bubble and shake: where each alert
// attaches, what it says, toast replacement and timing on the manual clock,
// the bubble's placement and life, and the shake's key frames.
#include "ui/alerts/AlertsTestKit.h"

namespace {

using alerttest::AlertsTest;
using ko::AlertAttachment;
using ko::Rect;
using Kind = ko::AlertAttachment::Kind;
using nlohmann::ordered_json;

// ---- factories and alerts

TEST_F(AlertsTest, TheFactoriesBuildTitlesAndButtonsAndKeepTheTextVerbatim) {
    const auto one = ko::UIManager::createAlterOneButtonWithTips("100% %@ done");
    EXPECT_EQ(one, (ko::AlertContent{"global_Tip", "global_OK", "", "100% %@ done"}));
    EXPECT_FALSE(one.hasAlternateButton());

    const auto untitled = ko::UIManager::createAlterTwoButtonsWithTips("text", std::nullopt);
    EXPECT_EQ(untitled, (ko::AlertContent{"global_Tip", "global_OK", "global_Cancel", "text"}));
    EXPECT_EQ(ko::UIManager::createAlterTwoButtonsWithTips("text"), untitled);
    const auto titled = ko::UIManager::createAlterTwoButtonsWithTips("text", std::string("Delete?"));
    EXPECT_EQ(titled.messageText, "Delete?");
    EXPECT_EQ(titled.alternateButton, "global_Cancel");
}

TEST_F(AlertsTest, EachAlertVariantAttachesWhereItsRowSays) {
    const auto ui = load();
    ASSERT_NE(chat, nullptr);
    const auto given = std::make_shared<uitest::FakeWindowView>("given", nullptr);
    const auto torn = chat->multiChat->torn->view;
    makeTornOutKey({500, 500, 300, 300});

    struct Row {
        const char* name;
        std::function<void()> call;
        Kind kind;
        std::shared_ptr<ko::IWindowView> window;
        const char* title;
        bool twoButtons;
    };
    const auto none = [](int) {};
    const std::shared_ptr<ko::IWindowView> main = chat->view;
    const std::vector<Row> rows = {
        {"modal", [&] { ui->showModalAlertWindowTips("t", none); }, Kind::kApplicationModal, nullptr,
         "global_Tip", true},
        {"two", [&] { ui->showTwoButtonAlertWithTips("t", none); }, Kind::kSheet, main, "global_Tip", true},
        {"two+title", [&] { ui->showTwoButtonAlertWithTips("t", std::string("T"), none); }, Kind::kSheet,
         main, "T", true},
        {"two+title+window", [&] { ui->showTwoButtonAlertWithTips("t", std::string("T"), given, none); },
         Kind::kSheet, given, "T", true},
        {"two+title+nil window",
         [&] { ui->showTwoButtonAlertWithTips("t", std::string("T"), nullptr, none); }, Kind::kSheet, torn,
         "T", true},
        {"two+window", [&] { ui->showTwoButtonAlertWithTipsWindow("t", given, none); }, Kind::kSheet, given,
         "global_Tip", true},
        {"two+nil window", [&] { ui->showTwoButtonAlertWithTipsWindow("t", nullptr, none); },
         Kind::kApplicationModal, nullptr, "global_Tip", true},
        {"two+sharing", [&] { ui->showTwoButtonAlertWithTips("t", 0, given, none); }, Kind::kSheet, given,
         "global_Tip", true},
        {"one", [&] { ui->showOneButtonAlertWithTips("t", none); }, Kind::kSheet, main, "global_Tip", false},
        {"one+window", [&] { ui->showOneButtonAlertWithTips("t", given, none); }, Kind::kSheet, given,
         "global_Tip", false},
        {"one+nil window", [&] { ui->showOneButtonAlertWithTips("t", nullptr, none); }, Kind::kSheet, main,
         "global_Tip", false},
        {"error tip", [&] { ui->showErrorTipSheetModalForWindow("t", given, none); }, Kind::kSheet, given,
         "global_Tip", false},
        {"error tip, no handler", [&] { ui->showErrorTipSheetModalForWindow("t", given); }, Kind::kSheet,
         given, "global_Tip", false},
        {"error tip on chat window", [&] { ui->showErrorTipSheetModalForChatWindow("t"); }, Kind::kSheet,
         torn, "global_Tip", false},
        {"common tips", [&] { ui->showCommonForAlertSomeTips("Plain title", "t"); }, Kind::kApplicationModal,
         torn, "Plain title", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        presenter->alerts.clear();
        row.call();
        ASSERT_EQ(presenter->alerts.size(), 1u);
        const auto& shown = presenter->alerts.front();
        EXPECT_EQ(shown.where.kind, row.kind);
        EXPECT_EQ(shown.where.window, row.window);
        EXPECT_EQ(shown.alert.messageText, row.title);
        EXPECT_EQ(shown.alert.informativeText, "t");
        EXPECT_EQ(shown.alert.hasAlternateButton(), row.twoButtons);
        EXPECT_EQ(shown.alert.sharingType, std::string(row.name) == "two+sharing" ? 0 : 1);
    }
}

TEST_F(AlertsTest, AnswersReachTheHandlerAndAOneButtonAlertAlwaysAnswersOne) {
    const auto ui = load();
    std::vector<int> answers;
    ui->showTwoButtonAlertWithTips("t", [&](int answer) { answers.push_back(answer); });
    ui->showOneButtonAlertWithTips("t", [&](int answer) { answers.push_back(answer); });
    ASSERT_EQ(presenter->alerts.size(), 2u);
    presenter->alerts[0].completion(0);
    presenter->alerts[1].completion(0);  // closed some other way
    EXPECT_EQ(answers, (std::vector<int>{0, 1}));
}

TEST_F(AlertsTest, QueuedAlertsFromAnotherThreadShowOnTheMainThreadAndNeverOnceTheCoordinatorIsGone) {
    auto ui = load();
    bool called = false;
    std::thread([&] { ui->showTwoButtonAlertWithTips("t", [&](int) { called = true; }); }).join();
    EXPECT_TRUE(presenter->alerts.empty()) << "not shown off the main thread";
    pump();
    ASSERT_EQ(presenter->alerts.size(), 1u);

    // Queued while the coordinator lives, run after it has gone.
    std::thread([&] { ui->showOneButtonAlertWithTips("gone", [&](int) { called = true; }); }).join();
    const auto answerLater = presenter->alerts.front().completion;
    ko::Facade::sharedInstance().resetForTesting();
    ui.reset();
    pump();
    EXPECT_EQ(presenter->alerts.size(), 1u) << "nothing shown once the coordinator is gone";
    answerLater(1);
    EXPECT_FALSE(called) << "no handler runs once the coordinator is gone";
}

TEST_F(AlertsTest, ExceptionCodesShowTheirOwnTipsOnTheChatWindow) {
    const auto ui = load();
    const std::vector<std::pair<int, std::string>> rows = {{451, "uiManager_DisbandGroupTooMany"},
                                                           {500, "uiManager_SeverProcessTimeOut"},
                                                           {403, "contactListMenuController_StrErrorTip"},
                                                           {0, "contactListMenuController_StrErrorTip"}};
    for (const auto& [code, key] : rows) {
        SCOPED_TRACE(code);
        presenter->alerts.clear();
        ui->processCommonExceptionCode(code);
        ASSERT_EQ(presenter->alerts.size(), 1u);
        EXPECT_EQ(presenter->alerts[0].alert.informativeText, key);
        EXPECT_EQ(presenter->alerts[0].where.window, chat->view);
    }
}

TEST_F(AlertsTest, TheOfflineCallTipShowsOnlyWhileOffline) {
    const auto ui = load();
    scenario->onLine = true;
    EXPECT_FALSE(ui->showVoipOfflineOperationTips());
    EXPECT_TRUE(presenter->alerts.empty());
    scenario->onLine = false;
    EXPECT_TRUE(ui->showVoipOfflineOperationTips());
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0].alert.informativeText, "VOIP_OFFLINE_OPEARTION");
    EXPECT_EQ(presenter->alerts[0].where.window, chat->view);
}

// ---- toasts

TEST_F(AlertsTest, AnEmptyToastIs36By50CentredInItsRectangleAndClosesAfterTwoSeconds) {
    const auto ui = load();
    ui->showToastWithText("", Rect{100, 200, 400, 300}, nullptr);
    ASSERT_EQ(presenter->popovers.size(), 1u);
    const auto toast = presenter->popovers[0];
    EXPECT_EQ(toast->frame(), (Rect{282, 325, 36, 50}));
    EXPECT_TRUE(toast->visible);
    EXPECT_EQ(toast->spec.fontPointSize, 14);
    EXPECT_EQ(toast->spec.backgroundRgb, 0u);
    EXPECT_DOUBLE_EQ(toast->spec.backgroundAlpha, 0.7);
    EXPECT_EQ(toast->spec.cornerRadius, 6);
    EXPECT_FALSE(toast->spec.hasArrow);
    EXPECT_FALSE(toast->spec.takesFocus);
    EXPECT_FALSE(toast->spec.sharingNone);

    clock->advance(std::chrono::milliseconds(1999));
    pump();
    EXPECT_TRUE(toast->visible);
    clock->advance(std::chrono::milliseconds(1));
    pump();
    EXPECT_FALSE(toast->visible);
    EXPECT_EQ(toast->faded, 1) << "its own timer fades it out";
    EXPECT_EQ(ui->tipToastTimer(), 0u);
}

TEST_F(AlertsTest, ToastWidthIsTheTextInWholePointsPlus36) {
    const auto ui = load();
    ui->showToastWithText("abc", Rect{0, 0, 1000, 1000}, nullptr);
    // 3 characters at 7 points each plus half a point: 21.5, rounded up.
    EXPECT_EQ(presenter->popovers[0]->frame().width, 22 + 36);
}

TEST_F(AlertsTest, ANewToastReplacesTheOldAtOnceAndTheOldTimerSparesIt) {
    const auto ui = load();
    ui->showToastWithText("first", Rect{0, 0, 400, 400}, nullptr);
    clock->advance(std::chrono::seconds(1));
    pump();
    ui->showToastWithText("second", Rect{0, 0, 400, 400}, nullptr);
    const auto first = presenter->popovers[0];
    const auto second = presenter->popovers[1];
    EXPECT_EQ(first->closedAtOnce, 1);
    EXPECT_EQ(first->faded, 0);
    EXPECT_EQ(ui->mainWindowTipToast(), second);

    clock->advance(std::chrono::seconds(1));  // 2 s after the first
    pump();
    EXPECT_TRUE(second->visible);
    clock->advance(std::chrono::milliseconds(999));
    pump();
    EXPECT_TRUE(second->visible);
    clock->advance(std::chrono::milliseconds(1));  // 2 s after the second
    pump();
    EXPECT_FALSE(second->visible);
}

TEST_F(AlertsTest, AnOlderTimerAlreadyQueuedWhenANewerToastAppearsLeavesTheNewerAlone) {
    const auto ui = load();
    ui->showToastWithText("first", Rect{0, 0, 400, 400}, nullptr);
    clock->advance(std::chrono::seconds(2));  // the close is queued, not yet run
    ui->showToastWithText("second", Rect{0, 0, 400, 400}, nullptr);
    pump();
    EXPECT_TRUE(presenter->popovers[1]->visible);
    clock->advance(std::chrono::seconds(2));
    pump();
    EXPECT_FALSE(presenter->popovers[1]->visible);
}

TEST_F(AlertsTest, ToastTimeAndSharingNoneComeFromTheExtraInformation) {
    const auto ui = load();
    ui->showToastWithText("x", Rect{1000, 0, 900, 1000},
                          ordered_json{{"toastTime", 5}, {"sharingNone", true}});
    const auto toast = presenter->popovers[0];
    EXPECT_TRUE(toast->spec.sharingNone);
    EXPECT_EQ(toast->frame().x, 1000 + (900 - toast->frame().width) / 2);
    EXPECT_EQ(toast->frame().y, 475);
    clock->advance(std::chrono::milliseconds(4999));
    pump();
    EXPECT_TRUE(toast->visible);
    clock->advance(std::chrono::milliseconds(1));
    pump();
    EXPECT_FALSE(toast->visible);
}

TEST_F(AlertsTest, AToastTimeThatIsNotANumberFallsBackToTwoSecondsWithAWarning) {
    const auto ui = load();
    kotest::LogCapture log;
    ui->showToastWithText("x", Rect{0, 0, 100, 100}, ordered_json{{"toastTime", "five"}});
    EXPECT_TRUE(uitest::logged(log, "toastTime is not a number of seconds"));
    clock->advance(std::chrono::seconds(2));
    pump();
    EXPECT_FALSE(presenter->popovers[0]->visible);
}

TEST_F(AlertsTest, AZeroToastTimeClosesAtTheNextTurnOfTheMainQueue) {
    const auto ui = load();
    ui->showToastWithText("x", Rect{0, 0, 100, 100}, ordered_json{{"toastTime", 0}});
    clock->advance(std::chrono::milliseconds(0));
    pump();
    EXPECT_FALSE(presenter->popovers[0]->visible);
}

TEST_F(AlertsTest, AToastWithoutWindowIsCentredOverTheKeyTornOutChat) {
    const auto ui = load();
    makeTornOutKey({500, 400, 300, 200});
    ui->showToastWithText("x", nullptr);
    const auto frame = presenter->popovers.at(0)->frame();
    EXPECT_EQ(frame.x + frame.width / 2, 650);
    EXPECT_EQ(frame.y + frame.height / 2, 500);

    const auto given = std::make_shared<uitest::FakeWindowView>("given", nullptr);
    given->rect = {0, 0, 200, 100};
    ui->showToastWithText("x", given);
    EXPECT_EQ(presenter->popovers.at(1)->frame().y, 25);
    ui->showToastWithText("x", Rect{}, nullptr);
    EXPECT_EQ(presenter->popovers.at(2)->frame().y, 475) << "the zero rectangle means the key chat window";
}

TEST_F(AlertsTest, AHundredToastsInARowLeaveOneWindowAndNoPendingTimer) {
    const auto ui = load();
    const auto timersBefore = clock->pendingTimerCount();
    for (int i = 0; i < 100; ++i)
        ui->showToastWithText("toast " + std::to_string(i), Rect{0, 0, 400, 400}, nullptr);
    EXPECT_EQ(presenter->visiblePopovers(), 1);
    EXPECT_EQ(clock->pendingTimerCount(), timersBefore + 1);
    clock->advance(std::chrono::seconds(2));
    pump();
    EXPECT_EQ(presenter->visiblePopovers(), 0);
    EXPECT_EQ(clock->pendingTimerCount(), timersBefore);
}

// ---- the collected-emotion bubble

TEST_F(AlertsTest, AnEmotionAlreadyCollectedGivesAToastAndNoBubble) {
    const auto ui = load();
    scenario->emotionResult = 1;
    ui->handleAddEmotionFile("/tmp/a.gif");
    pump();
    EXPECT_EQ(scenario->emotionPaths, std::vector<std::string>{"/tmp/a.gif"});
    EXPECT_EQ(ui->tipPopover(), nullptr);
    ASSERT_EQ(presenter->popovers.size(), 1u);
    EXPECT_EQ(presenter->popovers[0]->spec.text, "uiManager_CustomEmotionAreadyExist");

    scenario->emotionResult = 0;
    ui->handleAddEmotionFile("/tmp/b.gif");
    pump();
    EXPECT_EQ(presenter->popovers.size(), 1u) << "other results show nothing";
}

TEST_F(AlertsTest, ANewEmotionShowsTheBubbleAboveTheEmotionButtonForOneSecond) {
    const auto ui = load();
    chat->view->rect = {100, 100, 800, 600};
    scenario->emotionResult = 2;
    const int activations = application->activations;
    ui->handleAddEmotionFile("/tmp/a.gif");
    const auto bubble = std::dynamic_pointer_cast<alerttest::FakePopover>(ui->tipPopover());
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->spec.text, "uiManager_HasCollected");
    EXPECT_EQ(bubble->spec.backgroundRgb, 0x98B8DFu);
    EXPECT_DOUBLE_EQ(bubble->spec.backgroundAlpha, 0.8);
    EXPECT_EQ(bubble->spec.fontPointSize, 10);
    EXPECT_TRUE(bubble->spec.hasArrow);
    EXPECT_EQ(bubble->spec.arrowWidth, 10);
    EXPECT_EQ(bubble->spec.arrowHeight, 4);
    EXPECT_TRUE(bubble->spec.takesFocus);
    // 22 characters at 5 points plus half: 110.5 -> 111, plus 5.
    EXPECT_EQ(bubble->frame().width, 116);
    EXPECT_EQ(bubble->frame().height, 18);
    // The button is at (140, 600) on screen, 20 wide: its middle is x 150, y 610.
    EXPECT_EQ(bubble->frame().x, 150 - 58);
    EXPECT_EQ(bubble->frame().bottom(), 610);
    EXPECT_TRUE(bubble->visible);
    EXPECT_EQ(application->activations, activations + 1);

    clock->advance(std::chrono::milliseconds(999));
    pump();
    EXPECT_TRUE(bubble->visible);
    clock->advance(std::chrono::milliseconds(1));
    pump();
    EXPECT_FALSE(bubble->visible);
    EXPECT_EQ(bubble->faded, 1);
}

TEST_F(AlertsTest, ANewBubbleTakesThePlaceOfTheOneShown) {
    const auto ui = load();
    ui->addTipPopover();
    ui->showTipAddEmotionByRect({0, 0, 10, 10});
    const auto first = presenter->popovers.at(0);
    ui->addTipPopover();
    ui->showTipAddEmotionByRect({0, 0, 10, 10});
    EXPECT_FALSE(first->visible);
    EXPECT_EQ(presenter->visiblePopovers(), 1);
    clock->advance(std::chrono::seconds(1));
    pump();
    EXPECT_EQ(presenter->visiblePopovers(), 0);
}

// ---- shake

TEST_F(AlertsTest, AShakePlaysTheWinkSoundAndMovesTheWindowLeftAndRightBackToItsOrigin) {
    const auto ui = load();
    chat->view->rect = {300, 200, 800, 600};
    ui->shakeWindow(chat->view, 2, 5);
    EXPECT_EQ(sound->played, std::vector<std::string>{"winks.wav"});
    ASSERT_EQ(presenter->animations.size(), 1u);
    const auto& animation = presenter->animations[0];
    EXPECT_EQ(animation.window, chat->view);
    EXPECT_EQ(animation.duration, std::chrono::milliseconds(500));
    const std::vector<ko::Point> expected{{300, 200}, {295, 200}, {305, 200},
                                          {295, 200}, {305, 200}, {300, 200}};
    EXPECT_EQ(animation.keyFrames, expected);

    ui->shakeWindow(nullptr, 2, 5);
    EXPECT_EQ(sound->played.size(), 2u) << "the sound plays even without a window";
    EXPECT_EQ(presenter->animations.size(), 1u);
}

}  // namespace

namespace {

TEST(CaptureExclusionTest, WindowsAreListedInTheOrderTheyEnteredWithTheirLatestFrames) {
    ko::CaptureExclusion exclusion;
    exclusion.exclude(20, {0, 0, 10, 10});
    exclusion.exclude(10, {5, 5, 10, 10});
    exclusion.exclude(20, {1, 1, 10, 10});  // moved: keeps its place
    EXPECT_EQ(exclusion.excludedFrames(), (std::vector<Rect>{{1, 1, 10, 10}, {5, 5, 10, 10}}));
    EXPECT_TRUE(exclusion.isExcluded(10));
    exclusion.include(20);
    exclusion.include(99);  // never listed: nothing happens
    EXPECT_EQ(exclusion.excludedFrames(), (std::vector<Rect>{{5, 5, 10, 10}}));
    EXPECT_FALSE(exclusion.isExcluded(20));
}

}  // namespace
