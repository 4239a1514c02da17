// ko::AppDelegate: the application's delegate: the launch sequence, URLs,
// activation, the quit decision, the bookkeeping at the end and the menu
// actions that live on it. The toolkit host (IAppHost) calls it; it does no
// business work itself and hands over to the shell (IAppShell: facade and
// managers) and the coordinator (IAppCoordinator).
//
// Launch, applicationDidFinishLaunching(), in this order:
//   1  crash capture installed             7  termination observer added
//   2  "NSInitialToolTipDelay" = 500        8  notification dispatcher made and registered
//   3  light palette                        9  Facade load
//   4  "=======App Did Finish Launching=======" 10 printUserSystemInfo (background)
//   5  version check                        11 plug-in link
//   6  the IM core configuration logged
//
// The quit decision, requestQuit(), first match wins; it never waits: every
// check answers through a completion, and the decision's own completion says
// whether to terminate now.
//   wireless cast going   -> its exit check; cancel; on its YES a new quit request
//   update installing     -> WARNING, cancel
//   signed in, main window -> file transfer, call, super conference, smart device
//                            checks in order; the first NO cancels
//   document store made   -> commit and save; a failure -> error presentation,
//                            else the "Quit anyway" alert (Cancel keeps running)
//   otherwise             -> terminate
//
// Termination, appWillTerminate() (the observer of kWillTerminateNotification,
// once): the synchronous log line, no crash prompt, then the dispatcher
// unregistered and the session cleared (only when the facade has loaded),
// timed on the clock, "LastExitCostTime" stored in whole milliseconds
// (truncated), the defaults written and the log flushed.
//
// Thread affinity: main thread only; completions arrive on the main thread.
#pragma once

#include "Biz/Framework/NotificationDispatcher.h"
#include "Biz/interfaces/ICrashCapture.h"
#include "UI/logic/UserSystemInfo.h"
#include "UI/logic/interfaces/IAppCoordinator.h"
#include "UI/logic/interfaces/IAppShell.h"
#include "UI/ports/IAppDocumentStore.h"
#include "UI/ports/IAppHost.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ko {

class AppDelegate : public std::enable_shared_from_this<AppDelegate> {
public:
    static constexpr const char* kWillTerminateNotification = "NSApplicationWillTerminateNotification";
    static constexpr const char* kSearchFieldResignActive = "KSearchFieldResignActive";
    static constexpr const char* kToolTipDelayKey = "NSInitialToolTipDelay";
    static constexpr int kToolTipDelayMs = 500;
    static constexpr const char* kWebUrlRequestKey = "KoWebUrlRequest";
    static constexpr const char* kLastExitCostTimeKey = "LastExitCostTime";

    using QuitDecision = std::function<void(bool terminateNow)>;
    using DocumentStoreMaker = std::function<std::shared_ptr<IAppDocumentStore>()>;

    // What the delegate works with; every member is required except where said.
    struct Dependencies {
        std::shared_ptr<IAppHost> host;
        std::shared_ptr<IAppShell> shell;
        std::shared_ptr<IAppCoordinator> coordinator;
        std::shared_ptr<ICrashCapture> crashCapture;
        // Makes the document store on first request; null: there is none.
        DocumentStoreMaker makeDocumentStore;
        std::shared_ptr<Clock> clock;          // null: Clock::defaultClock()
        UserDefaults* defaults = nullptr;      // null: UserDefaults::standard()
        NotificationCenter* center = nullptr;  // null: NotificationCenter::defaultCenter()
        std::filesystem::path osRelease = "/etc/os-release";
        std::filesystem::path executable;   // empty: the running program
        std::filesystem::path mediaPlugin;  // empty: next to the executable
        UserSystemInfo::Sources systemInfo;
        // Localises the user-visible texts; null: the key itself.
        std::function<std::string(const std::string& key)> localized;
    };

    static std::shared_ptr<AppDelegate> create(Dependencies dependencies);
    ~AppDelegate();

    // ---- application events
    void applicationDidFinishLaunching();
    void handleURLEvent(const std::string& url);
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidResignActive();
    // Reopen (a second launch, a click on the tray): the coordinator's reopenApp.
    bool applicationShouldHandleReopen();
    // Runs the quit decision; `decision` gets whether to terminate now,
    // exactly once, possibly later.
    void requestQuit(QuitDecision decision);
    // The termination bookkeeping; runs once, and only after launch step 7.
    void appWillTerminate();
    // For the windows whose delegate it is: they cannot be closed by the user.
    bool windowShouldClose();

    // ---- menu actions
    void updatePreference();
    void showUpdateWindow();
    void feedBackCenter();
    void showHelpCenter();
    void resetTcpConnSetting();
    void saveAction();

    // ---- state
    const std::shared_ptr<NotificationDispatcher>& notificationDispatcher() const {
        return m_notificationDispatcher;
    }
    // The window that had the focus when the application last resigned active.
    std::shared_ptr<IWindowView> lastKeyWindow() const { return m_lastKeyWindow.lock(); }
    // The document store, made on first request (null when there is none).
    std::shared_ptr<IAppDocumentStore> documentStore();

private:
    explicit AppDelegate(Dependencies dependencies);

    void checkOSVersionAndKoVersion();
    void addNotification();
    void checkAndInstallKoMediaPlugin();
    void runExitChecks(std::size_t next, QuitDecision decision);
    void finishQuitDecision(QuitDecision decision);
    std::string text(const std::string& key) const;

    Dependencies m_deps;
    std::shared_ptr<NotificationDispatcher> m_notificationDispatcher;
    std::weak_ptr<IWindowView> m_lastKeyWindow;
    std::shared_ptr<IAppDocumentStore> m_documentStore;
    NotificationCenter::Token m_terminateToken = 0;
    bool m_terminated = false;
};

}  // namespace ko
