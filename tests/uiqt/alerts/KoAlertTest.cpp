// The Qt side of alerts and popovers: keyboard answers and plain text of the
// alert dialog, where the presenter attaches it, the toast's and the bubble's
// drawing, fading, capture exclusion and the shake's animation. With
// KO_SHOTS_DIR set, the toast, the bubble and a one- and a two-button alert
// are also written there as PNG files for a look by eye.
#include "uiqt/support/OffscreenQt.h"

#include "UI/logic/MainMenuModel.h"
#include "UI/logic/UIManager.h"
#include "UI/ports/UiPorts.h"
#include "UI/qt/QtViewFactory.h"
#include "UI/qt/alerts/KoAlert.h"
#include "UI/qt/alerts/KoPopoverWindow.h"
#include "UI/qt/alerts/QtAlertPresenter.h"
#include "UI/qt/alerts/QtSound.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <optional>

namespace {

using ko::AlertAttachment;
using ko::AlertContent;

bool alertTestWaitUntil(const std::function<bool()>& done, int milliseconds = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void alertTestShot(QWidget& widget, const char* name) {
    const QByteArray folder = qgetenv("KO_SHOTS_DIR");
    if (folder.isEmpty()) return;
    widget.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

void alertTestPress(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
}

std::vector<ko::KoAlert*> openAlerts() {
    std::vector<ko::KoAlert*> alerts;
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* alert = dynamic_cast<ko::KoAlert*>(widget); alert && alert->isVisible())
            alerts.push_back(alert);
    return alerts;
}

const AlertContent kTwoButtons{"Tip", "OK", "Cancel", "<b>50%</b> %@ of the file was sent."};
const AlertContent kOneButton{"Tip", "OK", "", "The group could not be disbanded."};

TEST(KoAlertTest, ReturnAnswersTheDefaultButtonAndEscapeTheAlternate) {
    struct Row {
        AlertContent content;
        int key;
        int answer;
    };
    for (const Row& row : {Row{kTwoButtons, Qt::Key_Return, 1}, Row{kTwoButtons, Qt::Key_Escape, 0},
                           Row{kOneButton, Qt::Key_Escape, 1}, Row{kOneButton, Qt::Key_Return, 1}}) {
        SCOPED_TRACE(row.content.informativeText + " key " + std::to_string(row.key));
        ko::KoAlert alert(row.content, Qt::ApplicationModal, nullptr);
        std::vector<int> answers;
        alert.setCompletion([&](int answer) { answers.push_back(answer); });
        alert.present();
        ASSERT_TRUE(alertTestWaitUntil([&] { return alert.isVisible(); }));
        alertTestPress(alert.focusWidget() ? alert.focusWidget() : &alert, row.key);
        QApplication::processEvents();
        EXPECT_EQ(answers, std::vector<int>{row.answer});
        EXPECT_FALSE(alert.isVisible());
    }
}

TEST(KoAlertTest, TheTextIsShownAsGivenAndTheButtonsAsNamed) {
    ko::KoAlert alert(kTwoButtons, Qt::ApplicationModal, nullptr);
    const auto* informative = alert.findChild<QLabel*>("alertInformative");
    ASSERT_NE(informative, nullptr);
    EXPECT_EQ(informative->text().toStdString(), kTwoButtons.informativeText);
    EXPECT_EQ(informative->textFormat(), Qt::PlainText);
    EXPECT_TRUE(alert.findChild<QLabel*>("alertMessage")->font().bold());
    EXPECT_EQ(alert.defaultButton()->text(), "OK");
    EXPECT_TRUE(alert.defaultButton()->isDefault());
    ASSERT_NE(alert.alternateButton(), nullptr);
    EXPECT_EQ(alert.alternateButton()->text(), "Cancel");
    EXPECT_EQ(ko::KoAlert(kOneButton, Qt::ApplicationModal, nullptr).alternateButton(), nullptr);
}

TEST(KoAlertTest, ThePresenterOpensASheetOverTheWindowsWidgetWithoutBlocking) {
    ko::QtViewFactory factory(std::make_shared<ko::MainMenuModel>(), nullptr, nullptr);
    const auto main = factory.makeWindowView("V2ChatWindowController");
    ASSERT_NE(main, nullptr);
    main->show();
    ko::QtAlertPresenter presenter;
    std::optional<int> answer;
    presenter.presentAlert(kTwoButtons, {AlertAttachment::Kind::kSheet, main}, [&](int a) { answer = a; });
    // presentAlert returned: no nested loop ran.
    auto alerts = openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->parentWidget(), ko::QtViewFactory::widgetOf(main));
    EXPECT_EQ(alerts[0]->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(answer);
    alerts[0]->alternateButton()->click();
    EXPECT_EQ(answer, 0);
    QApplication::processEvents();

    presenter.presentAlert(kOneButton, {AlertAttachment::Kind::kApplicationModal, nullptr}, nullptr);
    alerts = openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(alerts[0]->parentWidget(), nullptr);
    alerts[0]->defaultButton()->click();
    main->close();
}

TEST(KoAlertTest, AnAlertThatMayNotBeCapturedIsListedWhileShown) {
    auto exclusion = std::make_shared<ko::CaptureExclusion>();
    AlertContent hidden = kTwoButtons;
    hidden.sharingType = 0;
    ko::KoAlert alert(hidden, Qt::ApplicationModal, nullptr, exclusion);
    alert.present();
    ASSERT_TRUE(alertTestWaitUntil([&] { return alert.isVisible(); }));
    EXPECT_TRUE(exclusion->isExcluded(reinterpret_cast<std::uintptr_t>(&alert)));
    EXPECT_EQ(exclusion->excludedFrames().size(), 1u);
    alert.reject();
    EXPECT_TRUE(exclusion->excludedFrames().empty());

    ko::KoAlert shared(kTwoButtons, Qt::ApplicationModal, nullptr, exclusion);
    shared.present();
    EXPECT_TRUE(exclusion->excludedFrames().empty());
    shared.reject();
}

TEST(KoAlertTest, ScreenshotsOfAOneAndATwoButtonSheet) {
    ko::KoAlert one(kOneButton, Qt::ApplicationModal, nullptr);
    ko::KoAlert two(kTwoButtons, Qt::ApplicationModal, nullptr);
    one.show();
    two.show();
    alertTestShot(one, "sheet-one-button");
    alertTestShot(two, "sheet-two-buttons");
    EXPECT_GT(two.width(), 0);
    one.close();
    two.close();
}

// ---- popovers

ko::PopoverSpec toastSpec(const std::string& text, double width) {
    ko::PopoverSpec spec;
    spec.text = text;
    spec.contentSize = {width, 50};
    return spec;
}

ko::PopoverSpec bubbleSpec() {
    ko::PopoverSpec spec;
    spec.text = "Collected";
    spec.contentSize = {60, 14};
    spec.fontPointSize = 10;
    spec.backgroundRgb = 0x98B8DF;
    spec.backgroundAlpha = 0.8;
    spec.cornerRadius = 4;
    spec.hasArrow = true;
    spec.arrowWidth = 10;
    spec.arrowHeight = 4;
    spec.takesFocus = true;
    return spec;
}

QImage popoverImage(ko::KoPopoverWindow& window) {
    QImage image(window.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    window.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

TEST(KoPopoverWindowTest, AToastIsATranslucentBlackRoundedBoxWithWhiteTextThatNeverTakesTheFocus) {
    ko::QtAlertPresenter presenter;
    const double textWidth = std::ceil(presenter.textWidth("Saved to the cloud", 14));
    EXPECT_GT(textWidth, 0);
    ko::KoPopoverWindow toast(toastSpec("Saved to the cloud", textWidth + 36));
    EXPECT_EQ(toast.size(), QSize(int(textWidth) + 36, 50));
    EXPECT_TRUE(toast.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(toast.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(toast.windowFlags() & Qt::FramelessWindowHint);
    toast.orderFront();
    alertTestShot(toast, "toast");

    const QImage image = popoverImage(toast);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "rounded corner";
    const QColor edge = image.pixelColor(4, 25);
    EXPECT_NEAR(edge.alphaF(), 0.7, 0.02);
    EXPECT_LT(edge.red(), 10);
    int white = 0;
    for (int x = 18; x < image.width() - 18; ++x)
        for (int y = 10; y < 40; ++y)
            if (image.pixelColor(x, y).lightness() > 200) ++white;
    EXPECT_GT(white, 20) << "the text is drawn white";
}

TEST(KoPopoverWindowTest, AnEmptyToastIs36By50) {
    ko::KoPopoverWindow toast(toastSpec("", 36));
    EXPECT_EQ(toast.size(), QSize(36, 50));
}

TEST(KoPopoverWindowTest, TheBubbleHasItsArrowUnderItsMiddle) {
    ko::KoPopoverWindow bubble(bubbleSpec());
    EXPECT_EQ(bubble.size(), QSize(60, 18));
    bubble.orderFront();
    alertTestShot(bubble, "bubble");
    const QImage image = popoverImage(bubble);
    EXPECT_GT(qAlpha(image.pixel(30, 15)), 100) << "arrow below the middle";
    EXPECT_EQ(qAlpha(image.pixel(5, 16)), 0) << "nothing below the box beside the arrow";
    const QColor fill = image.pixelColor(3, 7);
    EXPECT_NEAR(fill.alphaF(), 0.8, 0.02);
    bubble.closeNow();
}

TEST(KoPopoverWindowTest, AtTwiceThePixelDensityTheBubbleKeepsItsShapeInPoints) {
    ko::KoPopoverWindow bubble(bubbleSpec());
    QImage image(bubble.size() * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    bubble.render(&image, {}, {}, QWidget::DrawChildren);
    EXPECT_GT(qAlpha(image.pixel(60, 31)), 100) << "arrow below the middle";
    EXPECT_EQ(qAlpha(image.pixel(10, 33)), 0);
}

TEST(KoAlertTest, InTheDarkPaletteTheAlertIsDarkWithLightText) {
    const QPalette saved = QApplication::palette();
    QApplication::setPalette(kotest::darkTestPalette());
    {
        ko::KoAlert alert(kTwoButtons, Qt::ApplicationModal, nullptr);
        const QImage image = alert.grab().toImage();
        EXPECT_LT(image.pixelColor(image.width() - 2, 2).lightness(), 100);
        const auto* message = alert.findChild<QLabel*>("alertMessage");
        EXPECT_GT(message->palette().color(QPalette::WindowText).lightness(), 150);
        alertTestShot(alert, "sheet-two-buttons-dark");
    }
    QApplication::setPalette(saved);
}

TEST(KoPopoverWindowTest, ClosingFadesOutThenHidesAndClosingNowHidesAtOnce) {
    ko::KoPopoverWindow toast(toastSpec("x", 50));
    toast.orderFront();
    toast.fadeOut();
    EXPECT_TRUE(toast.isFading());
    EXPECT_TRUE(alertTestWaitUntil([&] { return !toast.isVisible(); }));
    toast.orderFront();
    EXPECT_TRUE(toast.isVisible());
    EXPECT_DOUBLE_EQ(toast.windowOpacity(), 1.0);
    toast.closeNow();
    EXPECT_FALSE(toast.isVisible());
}

TEST(KoPopoverWindowTest, ASharingNoneToastIsKeptOutOfCapturesWhileShown) {
    auto exclusion = std::make_shared<ko::CaptureExclusion>();
    auto spec = toastSpec("secret", 80);
    spec.sharingNone = true;
    ko::KoPopoverWindow toast(spec, exclusion);
    toast.move(200, 300);
    toast.orderFront();
    ASSERT_EQ(exclusion->excludedFrames().size(), 1u);
    EXPECT_EQ(exclusion->excludedFrames()[0], (ko::Rect{200, 300, 80, 50}));
    toast.closeNow();
    EXPECT_TRUE(exclusion->excludedFrames().empty());
}

// ---- the coordinator over the Qt presenter, end to end

class AlertTestCoordinator : public ::testing::Test {
protected:
    void SetUp() override {
        ko::UiPorts ports;
        ports.views =
            std::make_shared<ko::QtViewFactory>(std::make_shared<ko::MainMenuModel>(), nullptr, nullptr);
        ports.captureExclusion = exclusion;
        ports.alerts = std::make_shared<ko::QtAlertPresenter>(exclusion);
        ko::installUiPorts(ports);
        ui = ko::UIManager::create();
        ui->setupChatWindow();
        ASSERT_NE(ui->chatWindow(), nullptr);
        ui->chatWindow()->setFrame({100, 80, 800, 600});
        ui->chatWindow()->show();
    }
    void TearDown() override {
        for (auto* alert : openAlerts()) alert->reject();
        ui.reset();
        ko::installUiPorts({});
        QApplication::processEvents();
    }
    static void pumpBoth() {
        ko::MainQueue::runUntil([] { return false; }, std::chrono::milliseconds(20));
        QApplication::processEvents();
    }
    std::shared_ptr<ko::CaptureExclusion> exclusion = std::make_shared<ko::CaptureExclusion>();
    std::shared_ptr<ko::UIManager> ui;
};

TEST_F(AlertTestCoordinator, ATwoButtonAlertIsASheetOnTheMainWindowAnsweredFromTheKeyboard) {
    std::optional<int> answer;
    ui->showTwoButtonAlertWithTips("Delete the chat?", [&](int a) { answer = a; });
    pumpBoth();
    const auto alerts = openAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->parentWidget(), ko::QtViewFactory::widgetOf(ui->chatWindow()));
    EXPECT_EQ(alerts[0]->windowModality(), Qt::WindowModal);
    alertTestPress(alerts[0]->defaultButton(), Qt::Key_Return);
    pumpBoth();
    EXPECT_EQ(answer, 1);
}

TEST_F(AlertTestCoordinator, AToastOverTheMainWindowIsOneCentredPopoverKeptOutOfCapturesWhenAsked) {
    ui->showToastWithText("first", nullptr);
    ui->showToastWithText("second", ko::Rect{}, nlohmann::ordered_json{{"sharingNone", true}});
    pumpBoth();
    std::vector<ko::KoPopoverWindow*> shown;
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* popover = dynamic_cast<ko::KoPopoverWindow*>(widget); popover && popover->isVisible())
            shown.push_back(popover);
    ASSERT_EQ(shown.size(), 1u);
    const QRect main = ko::QtViewFactory::widgetOf(ui->chatWindow())->geometry();
    EXPECT_NEAR(shown[0]->geometry().center().x(), main.center().x(), 1);
    EXPECT_NEAR(shown[0]->geometry().center().y(), main.center().y(), 1);
    EXPECT_EQ(shown[0]->height(), 50);
    EXPECT_EQ(exclusion->excludedFrames().size(), 1u);
}

TEST_F(AlertTestCoordinator, TheBubbleStandsAboveTheMiddleOfItsAnchorInTheMainWindow) {
    ui->addTipPopover();
    ui->showTipAddEmotionByRect({40, 500, 20, 20});
    pumpBoth();
    ko::KoPopoverWindow* bubble = nullptr;
    for (auto* widget : QApplication::topLevelWidgets())
        if (auto* popover = dynamic_cast<ko::KoPopoverWindow*>(widget); popover && popover->isVisible())
            bubble = popover;
    ASSERT_NE(bubble, nullptr);
    alertTestShot(*bubble, "bubble-over-main-window");
    const QRect main = ko::QtViewFactory::widgetOf(ui->chatWindow())->geometry();
    EXPECT_EQ(bubble->height(), 18);
    EXPECT_NEAR(bubble->geometry().center().x(), main.x() + 50, 1);
    EXPECT_EQ(bubble->geometry().bottom() + 1, main.y() + 510);
}

// ---- shake and sound

class AlertTestRecordingView : public ko::IWindowView {
public:
    void show() override {}
    void showAndMakeKey() override {}
    void close() override {}
    void center() override {}
    bool isVisible() const override { return true; }
    bool isKey() const override { return true; }
    bool isMinimized() const override { return false; }
    ko::Rect frame() const override { return rect; }
    void setFrame(const ko::Rect& frame) override {
        rect = frame;
        xs.push_back(frame.x);
    }
    std::optional<ko::Rect> screenFrame() const override { return std::nullopt; }
    std::optional<ko::Rect> screenVisibleFrame() const override { return std::nullopt; }
    void setTitle(const std::string&) override {}
    void setClosedHandler(std::function<void()>) override {}
    ko::Rect rect{100, 100, 400, 300};
    std::vector<double> xs;
};

TEST(QtAlertPresenterTest, AShakeMovesTheWindowBothWaysAndEndsWhereItBegan) {
    auto view = std::make_shared<AlertTestRecordingView>();
    ko::QtAlertPresenter presenter;
    presenter.animateWindowOrigin(view, {{100, 100}, {90, 100}, {110, 100}, {100, 100}},
                                  std::chrono::milliseconds(500));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(alertTestWaitUntil(
        [&] { return !view->xs.empty() && view->xs.back() == 100 && timer.elapsed() >= 500; }));
    EXPECT_LT(*std::min_element(view->xs.begin(), view->xs.end()), 95);
    EXPECT_GT(*std::max_element(view->xs.begin(), view->xs.end()), 105);
    EXPECT_EQ(view->rect, (ko::Rect{100, 100, 400, 300}));
}

TEST(QtSoundTest, TheWinkSoundIsAResourceAndUnknownOrUnsafeNamesAreRefused) {
    ko::QtSound sound;
    EXPECT_TRUE(sound.playAlertSound("winks.wav"));
    EXPECT_FALSE(sound.playAlertSound("missing.wav"));
    EXPECT_FALSE(sound.playAlertSound("../strings/en.json"));
    QApplication::processEvents();
}

}  // namespace
