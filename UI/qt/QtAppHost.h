// ko::QtAppHost: the application delegate's host over QApplication. It gives
// the delegate the light palette, the menu bar, the key window, new quit
// requests, error presentation and the "Quit anyway" alert, and it turns the
// application's events into the delegate's calls:
//
//   Qt                                         delegate
//   applicationStateChanged -> Active          applicationDidBecomeActive
//   applicationStateChanged Active -> other    applicationWillResignActive,
//                                              applicationDidResignActive
//   QEvent::Quit (last window closed, quit()), requestQuit; the loop ends
//   quitRequested() (the menu's Quit)          (status 0) only when it agrees
//   terminateNow() (SIGTERM, SIGINT),          kWillTerminateNotification
//   commitDataRequest (the session ends)       posted, then the loop ends (0)
//   aboutToQuit                                kWillTerminateNotification
//
// The focused top-level window is tracked as focus moves, so keyWindow() still
// names it after the application has lost the focus (when the resign-active
// calls ask for it). No call runs a nested event loop: the dialogs are opened
// window-modal or non-modal and answer through their completions.
//
// Thread affinity: GUI thread only, made after the QApplication and
// destroyed before it; every callback runs on the GUI thread.
#pragma once

#include "UI/ports/IAppHost.h"

#include <QPointer>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace ko {

class AppDelegate;
class NotificationCenter;

class QtAppHost final : public IAppHost {
public:
    // Ends the event loop with a status; QCoreApplication::exit by default.
    using ExitLoop = std::function<void(int status)>;

    // `center` (null: the default centre) receives the will-terminate
    // notification and must outlive the host; `exitLoop` null: the default.
    explicit QtAppHost(NotificationCenter* center = nullptr, ExitLoop exitLoop = nullptr);
    ~QtAppHost() override;
    QtAppHost(const QtAppHost&) = delete;
    QtAppHost& operator=(const QtAppHost&) = delete;

    // From now on the application's events go to `delegate` (a weak link:
    // the delegate holds the host).
    void attach(std::weak_ptr<AppDelegate> delegate);

    // A quit request from the user: the delegate's quit decision runs and the
    // loop ends (status 0) only when it agrees; one decision at a time.
    // `decided` (optional) learns whether the application is quitting; a
    // request dropped because a decision is pending counts as not quitting.
    void quitRequested(std::function<void(bool quitting)> decided = nullptr);
    // The end that asks nobody (a signal, the session's end): the termination
    // bookkeeping, then the loop ends with status 0.
    void terminateNow();
    // Applies a change of the application's state (connected to Qt's signal;
    // public for tests that cannot change the platform's state).
    void applicationStateChanged(Qt::ApplicationState state);

    // ---- IAppHost
    void applyLightPalette() override;
    void setMenuBarVisible(bool visible) override;
    KeyWindow keyWindow() const override;
    void requestTerminate() override;
    bool presentError(const Error& error) override;
    void showQuitAnywayAlert(const QuitAlert& alert, std::function<void(bool quit)> answer) override;

    // The top-level window the alerts are shown on (null when none is
    // visible); tests find the open dialogs among its children.
    QWidget* dialogParent() const;

private:
    void trackFocus(QWidget* focused);
    void postWillTerminate();
    bool filterQuitEvent();

    class QuitEventFilter;

    std::unique_ptr<QObject> m_context;  // owns connections and queued calls
    std::unique_ptr<QuitEventFilter> m_quitFilter;
    NotificationCenter* m_center;
    ExitLoop m_exitLoop;
    std::weak_ptr<AppDelegate> m_delegate;
    QPointer<QWidget> m_keyWindow;
    Qt::ApplicationState m_state;
    bool m_deciding = false;
    bool m_quitting = false;
    bool m_willTerminatePosted = false;
};

}  // namespace ko
