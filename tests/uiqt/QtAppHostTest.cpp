// The delegate's Qt host: the key window followed as the focus moves and
// reported when the application resigns active, quit requests through the
// delegate's decision, the quit-anyway alert answering through its
// completion while the caller has long returned, and the end that asks nobody.
#include "UI/logic/AppDelegate.h"
#include "UI/qt/QtAppHost.h"
#include "UI/qt/QtViewFactory.h"
#include "UI/qt/V2ChatWindowView.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaObject>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qt_app_host_test {

namespace fs = std::filesystem;

struct Recorded {
    std::vector<std::string> calls;
    bool has(const std::string& call) const {
        for (const auto& c : calls)
            if (c == call) return true;
        return false;
    }
};

class IdleShell : public ko::IAppShell {
public:
    explicit IdleShell(std::shared_ptr<Recorded> r) : rec(std::move(r)) {}
    std::string koCoreConfigs() override { return {}; }
    std::vector<std::shared_ptr<ko::INotificationHandler>> notificationHandlers() override { return {}; }
    void load() override {}
    bool isLoaded() const override { return false; }
    void clearSesion() override { rec->calls.push_back("shell.clearSesion"); }
    bool isLogin() const override { return false; }
    bool isInMainWindow() const override { return false; }
    bool installing() const override {
        rec->calls.push_back("shell.installing");
        return updateInstalling;
    }
    bool isSnipCapturing() const override { return false; }
    void setIsApplicationActive(bool active) override {
        rec->calls.push_back("shell.active=" + std::to_string(active));
    }
    bool decodeWebUrlReqeustMessage(const std::string&) override { return false; }
    std::shared_ptr<Recorded> rec;
    bool updateInstalling = false;
};

class IdleCoordinator : public ko::IAppCoordinator {
public:
    explicit IdleCoordinator(std::shared_ptr<Recorded> r) : rec(std::move(r)) {}
    void showWindows() override {}
    void reopenApp() override {}
    void activeCurrentChat() override { rec->calls.push_back("ui.activeCurrentChat"); }
    void setIsHidden(bool hidden) override { rec->calls.push_back("ui.isHidden=" + std::to_string(hidden)); }
    bool isWirelessCastGoing() override { return false; }
    void exitCheckWirelessCast(Answer a) override { a(true); }
    void exitCheckFileTransfer(Answer a) override { a(true); }
    void exitCheckVoip(Answer a) override { a(true); }
    void exitCheckSuperConf(Answer a) override { a(true); }
    void exitCheckSmartDevice(Answer a) override { a(true); }
    void showPreferenceWindow() override {}
    void showUpdateKoWindowWithIsManual(bool) override {}
    void startFeedBackChatWindow() override {}
    void showHelpCenter() override {}
    void restartSelf(const std::string&) override {}
    std::shared_ptr<Recorded> rec;
};

class SilentCrashCapture : public ko::ICrashCapture {
public:
    void setupExceptionHandler() override {}
    void needShowCrashWindow(bool) override {}
};

class QtAppHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_shared<ko::QtAppHost>(&center, [this](int status) { exits.push_back(status); });
        ko::AppDelegate::Dependencies deps;
        deps.host = host;
        deps.shell = shell;
        deps.coordinator = std::make_shared<IdleCoordinator>(rec);
        deps.crashCapture = std::make_shared<SilentCrashCapture>();
        deps.defaults = &defaults;
        deps.center = &center;
        deps.executable = kotest::dataRoot() / "no-program";
        deps.mediaPlugin = kotest::dataRoot() / "no-plugin";
        delegate = ko::AppDelegate::create(deps);
        host->attach(delegate);
    }
    void TearDown() override {
        // Dialogs left open by a failing test must not leak into the next one.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget)) delete widget;
    }

    std::shared_ptr<Recorded> rec = std::make_shared<Recorded>();
    std::shared_ptr<IdleShell> shell = std::make_shared<IdleShell>(rec);
    ko::NotificationCenter center;
    ko::UserDefaults defaults{kotest::dataRoot() / "qt-app-host-defaults.json"};
    std::vector<int> exits;
    std::shared_ptr<ko::QtAppHost> host;
    std::shared_ptr<ko::AppDelegate> delegate;
};

void focus(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    window->setFocus();
    QApplication::processEvents();
}

QMessageBox* openMessageBox() {
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    return nullptr;
}

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) return button;
    return nullptr;
}

TEST_F(QtAppHostTest, ResigningActiveKeepsTheLastFocusedWindow) {
    ko::QtViewFactory factory(nullptr, nullptr, nullptr);
    const auto view = factory.makeWindowView("V2ChatWindowController");
    auto* mainWindow = std::static_pointer_cast<ko::V2ChatWindowView>(view)->window();
    mainWindow->setWindowTitle(QStringLiteral("main"));
    QWidget other;
    other.setWindowTitle(QStringLiteral("other"));

    host->applicationStateChanged(Qt::ApplicationActive);
    focus(&other);
    focus(mainWindow);
    const int mainNumber = host->keyWindow().number;
    // The focus leaves the application before the state change comes.
    QApplication::setActiveWindow(nullptr);
    QApplication::processEvents();
    host->applicationStateChanged(Qt::ApplicationInactive);

    EXPECT_EQ(delegate->lastKeyWindow(), view);
    EXPECT_TRUE(rec->has("ui.isHidden=1"));
    EXPECT_TRUE(rec->has("shell.active=0"));
    const auto key = host->keyWindow();
    EXPECT_EQ(key.title, "main");
    EXPECT_NE(key.number, 0);
    EXPECT_EQ(key.number, mainNumber) << "the number is stable";

    // The other order: a window no factory made is named but has no view.
    host->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(rec->has("ui.activeCurrentChat"));
    focus(mainWindow);
    focus(&other);
    host->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(delegate->lastKeyWindow(), nullptr);
    EXPECT_EQ(host->keyWindow().title, "other");
    EXPECT_NE(host->keyWindow().number, mainNumber);
}

TEST_F(QtAppHostTest, TheQuitEventRunsTheDecisionAndEndsTheLoopOnlyWhenItAgrees) {
    struct Case {
        bool installing;
        std::vector<int> exits;
    };
    for (const Case& c : {Case{true, {}}, Case{false, {0}}}) {
        SCOPED_TRACE(c.installing);
        shell->updateInstalling = c.installing;
        rec->calls.clear();
        QEvent quit(QEvent::Quit);
        QApplication::sendEvent(QApplication::instance(), &quit);
        EXPECT_TRUE(rec->has("shell.installing")) << "the decision ran";
        EXPECT_EQ(exits, c.exits);
    }
    // Agreed once: later requests end nothing twice.
    host->quitRequested();
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(QtAppHostTest, RequestTerminateQueuesANewDecision) {
    host->requestTerminate();
    EXPECT_TRUE(exits.empty()) << "queued, not run inside the caller";
    QApplication::processEvents();
    EXPECT_EQ(exits, std::vector<int>{0});
}

TEST_F(QtAppHostTest, TerminateNowPostsTheTerminationOnceAndEndsWithStatusZero) {
    int posted = 0;
    center.addObserver(ko::AppDelegate::kWillTerminateNotification,
                       [&posted](const ko::Notification&) { ++posted; });
    host->terminateNow();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(exits, std::vector<int>{0});
    // The loop's aboutToQuit posts it too; the delegate is told once.
    host->terminateNow();
    EXPECT_EQ(posted, 1);
}

TEST_F(QtAppHostTest, TheQuitAnywayAlertAnswersThroughItsCompletion) {
    QMainWindow window;
    focus(&window);
    struct Case {
        const char* press;  // null: the box is closed without a button
        bool quit;
    };
    for (const Case& c : {Case{"Quit anyway", true}, Case{"Cancel", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(c.press ? c.press : "closed");
        std::optional<bool> answer;
        host->showQuitAnywayAlert({"Could not save", "Changes are lost", "Quit anyway", "Cancel"},
                                  [&answer](bool quit) {
                                      EXPECT_FALSE(answer.has_value()) << "answered twice";
                                      answer = quit;
                                  });
        EXPECT_FALSE(answer.has_value()) << "returned before any answer";
        QMessageBox* box = openMessageBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), &window);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->text(), QStringLiteral("Could not save"));
        // Pressed from a queued call, as a user's click arrives.
        if (c.press) {
            QAbstractButton* button = buttonNamed(box, QString::fromUtf8(c.press));
            ASSERT_NE(button, nullptr);
            QMetaObject::invokeMethod(
                button, [button] { button->click(); }, Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(
                box, [box] { delete box; }, Qt::QueuedConnection);
        }
        for (int i = 0; i < 20 && !answer; ++i) QApplication::processEvents();
        EXPECT_EQ(answer, c.quit);
        QApplication::processEvents();
    }
}

TEST_F(QtAppHostTest, PresentedErrorsOpenWithoutBlockingAndLeaveTheCallerGoingOn) {
    QMainWindow window;
    focus(&window);
    const ko::Error error("YOUR_ERROR_DOMAIN", 9999, "Failed to initialize the store",
                          {{"failureReason", "There was an error building up the data file."}});
    EXPECT_FALSE(host->presentError(error)) << "shown, not recovered";
    QMessageBox* box = openMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Failed to initialize the store"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("There was an error building up the data file."));
    delete box;
}

}  // namespace qt_app_host_test
