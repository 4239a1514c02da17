// The delegate's host over QApplication. Quit requests are caught as the
// application's Quit event, so the last window closing, QCoreApplication::quit()
// and the menu's Quit all pass through the one quit decision; an agreed quit
// ends the loop with QCoreApplication::exit(), which sends no Quit event.
#include "UI/qt/QtAppHost.h"

#include "UI/logic/AppDelegate.h"
#include "UI/qt/QtViewFactory.h"
#include "platform/NotificationCenter.h"
#include "platform/PlatformLog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>

namespace ko {
namespace {

constexpr const char* kQtAppHostTag = "QtAppHost";
constexpr const char* kWindowNumberProperty = "koWindowNumber";

// A stable number per top-level window, handed out on first request.
int windowNumberOf(QWidget* window) {
    static int lastNumber = 0;
    const QVariant number = window->property(kWindowNumberProperty);
    if (number.isValid()) return number.toInt();
    window->setProperty(kWindowNumberProperty, ++lastNumber);
    return lastNumber;
}

QWidget* topLevelOf(QWindow* window) {
    if (!window) return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window) return widget;
    return nullptr;
}

QMessageBox* makeMessageBox(QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // On a window: modal to that window only; otherwise it blocks nothing.
    box->setWindowModality(parent ? Qt::WindowModal : Qt::NonModal);
    return box;
}

}  // namespace

class QtAppHost::QuitEventFilter : public QObject {
public:
    explicit QuitEventFilter(QtAppHost& host) : m_host(host) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
            return m_host.filterQuitEvent();
        return false;
    }

private:
    QtAppHost& m_host;
};

QtAppHost::QtAppHost(NotificationCenter* center, ExitLoop exitLoop)
    : m_context(std::make_unique<QObject>()),
      m_quitFilter(std::make_unique<QuitEventFilter>(*this)),
      m_center(center ? center : &NotificationCenter::defaultCenter()),
      m_exitLoop(exitLoop ? std::move(exitLoop)
                          : ExitLoop([](int status) { QCoreApplication::exit(status); })),
      m_state(QGuiApplication::applicationState()) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) {
        PlatformLog::error(kQtAppHostTag, "made without a QApplication; no events are turned into calls");
        return;
    }
    trackFocus(QApplication::activeWindow());
    QObject::connect(app, &QApplication::focusChanged, m_context.get(),
                     [this](QWidget*, QWidget* now) { trackFocus(now); });
    QObject::connect(app, &QGuiApplication::focusWindowChanged, m_context.get(),
                     [this](QWindow* window) { trackFocus(topLevelOf(window)); });
    QObject::connect(app, &QGuiApplication::applicationStateChanged, m_context.get(),
                     [this](Qt::ApplicationState state) { applicationStateChanged(state); });
    QObject::connect(app, &QGuiApplication::commitDataRequest, m_context.get(), [this](QSessionManager&) {
        PlatformLog::info(kQtAppHostTag, "the desktop session ends");
        terminateNow();
    });
    QObject::connect(app, &QCoreApplication::aboutToQuit, m_context.get(), [this] { postWillTerminate(); });
    app->installEventFilter(m_quitFilter.get());
}

QtAppHost::~QtAppHost() {
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(m_quitFilter.get());
}

void QtAppHost::attach(std::weak_ptr<AppDelegate> delegate) {
    m_delegate = std::move(delegate);
}

// ---- events into delegate calls

void QtAppHost::trackFocus(QWidget* focused) {
    // Losing the focus to another application leaves the last key window.
    if (!focused) return;
    m_keyWindow = focused->window();
}

void QtAppHost::applicationStateChanged(Qt::ApplicationState state) {
    const Qt::ApplicationState before = m_state;
    m_state = state;
    const auto delegate = m_delegate.lock();
    if (!delegate || state == before) return;
    if (state == Qt::ApplicationActive) {
        delegate->applicationDidBecomeActive();
    } else if (before == Qt::ApplicationActive) {
        delegate->applicationWillResignActive();
        delegate->applicationDidResignActive();
    }
}

bool QtAppHost::filterQuitEvent() {
    // Swallowed: the decision ends the loop itself when it agrees.
    quitRequested();
    return true;
}

void QtAppHost::quitRequested(std::function<void(bool quitting)> decided) {
    auto tell = [decided](bool quitting) {
        if (decided) decided(quitting);
    };
    if (m_quitting) return tell(true);
    const auto delegate = m_delegate.lock();
    if (!delegate) {
        m_quitting = true;
        tell(true);
        m_exitLoop(0);
        return;
    }
    if (m_deciding) {
        PlatformLog::info(kQtAppHostTag, "a quit decision is pending; the new request is dropped");
        return tell(false);
    }
    m_deciding = true;
    QPointer<QObject> alive(m_context.get());
    delegate->requestQuit([this, alive, tell](bool terminateNow) {
        if (!alive) return;
        m_deciding = false;
        if (!terminateNow) return tell(false);
        if (m_quitting) return tell(true);
        m_quitting = true;
        tell(true);
        m_exitLoop(0);
    });
}

void QtAppHost::terminateNow() {
    postWillTerminate();
    m_quitting = true;
    m_exitLoop(0);
}

void QtAppHost::postWillTerminate() {
    if (m_willTerminatePosted) return;
    m_willTerminatePosted = true;
    m_center->post(AppDelegate::kWillTerminateNotification);
}

// ---- IAppHost

void QtAppHost::applyLightPalette() {
    // Fusion's standard palette is its light one, whatever the desktop's scheme.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    if (!fusion) {
        PlatformLog::warning(kQtAppHostTag, "no Fusion style; the palette stays as it is");
        return;
    }
    QApplication::setPalette(fusion->standardPalette());
}

void QtAppHost::setMenuBarVisible(bool visible) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<QMainWindow*>(widget))
            if (auto* bar = qobject_cast<QMenuBar*>(window->menuWidget())) bar->setVisible(visible);
}

IAppHost::KeyWindow QtAppHost::keyWindow() const {
    KeyWindow key;
    QWidget* window = m_keyWindow.data();
    if (!window) return key;
    key.window = QtViewFactory::viewOf(window);
    key.number = windowNumberOf(window);
    key.title = window->windowTitle().toStdString();
    return key;
}

void QtAppHost::requestTerminate() {
    QMetaObject::invokeMethod(
        m_context.get(), [this] { quitRequested(); }, Qt::QueuedConnection);
}

QWidget* QtAppHost::dialogParent() const {
    if (m_keyWindow && m_keyWindow->isVisible()) return m_keyWindow.data();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<QMainWindow*>(widget)) return widget;
    return nullptr;
}

bool QtAppHost::presentError(const Error& error) {
    PlatformLog::warning(kQtAppHostTag, "presenting " + error.describe());
    QMessageBox* box = makeMessageBox(dialogParent());
    box->setIcon(QMessageBox::Warning);
    box->setText(QString::fromStdString(error.message.empty() ? error.describe() : error.message));
    const auto reason = error.userInfo.find("failureReason");
    if (reason != error.userInfo.end() && reason->is_string())
        box->setInformativeText(QString::fromStdString(reason->get<std::string>()));
    box->setStandardButtons(QMessageBox::Ok);
    box->open();
    // Shown, not recovered: the caller goes on as after a plain presentation.
    return false;
}

void QtAppHost::showQuitAnywayAlert(const QuitAlert& alert, std::function<void(bool quit)> answer) {
    QMessageBox* box = makeMessageBox(dialogParent());
    box->setIcon(QMessageBox::Warning);
    box->setText(QString::fromStdString(alert.message));
    box->setInformativeText(QString::fromStdString(alert.informativeText));
    QPushButton* quit = box->addButton(QString::fromStdString(alert.quitButton), QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(QString::fromStdString(alert.cancelButton), QMessageBox::RejectRole);
    box->setDefaultButton(quit);
    box->setEscapeButton(cancel);
    // Exactly one answer: the button chosen, or Cancel when the box goes
    // away otherwise (closed by the window manager, its parent gone).
    auto pending = std::make_shared<std::function<void(bool)>>(std::move(answer));
    QObject::connect(box, &QMessageBox::buttonClicked, box, [pending, quit](QAbstractButton* clicked) {
        if (!*pending) return;
        auto reply = std::move(*pending);
        *pending = nullptr;
        reply(clicked == quit);
    });
    QObject::connect(box, &QObject::destroyed, m_context.get(), [pending] {
        if (!*pending) return;
        auto reply = std::move(*pending);
        *pending = nullptr;
        reply(false);
    });
    box->open();
}

}  // namespace ko
