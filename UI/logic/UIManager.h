// ko::UIManager: the UI coordinator: one per process, made by the facade. It
// owns the main window and every secondary window, and everything else opens
// windows through it.
//
// Start-up (load(), once):
//   1  menu items for the offline state (changeMenuitemStatus(5))
//   2  bind the update manager's onUpdateAppNameChanged (before the gates, so
//      an installation a gate starts can report the new program path)
//   3  gate 1  a downloaded update is ready to install     -> stop
//   4  gate 2  the user folders must migrate                -> stop
//   5  gate 3  the shared images folder must migrate        -> stop
//   6  bind the ten listeners (kListenerBindings order)
//   7  status item and task-bar tile, shown
//   8  the main window, centred, in front and key (login view)
//   9  isShowBindTipWhenStart
//   10 the manual-server reset item shown when that setting is on
// After a stop only the update or migration window exists and only the
// binding of step 2 is made; start-up never resumes in that process (the
// installation or migration ends in a relaunch).
//
// Window slots are filled on first use, one controller per slot, and reused:
// the initialiser makes nothing but the empty dictionaries and the serial
// queue "forwardMessageQueue", since it runs before the registry exists and
// some windows hold costly pages.
//
// Geometry is in the y-down convention of Geometry.h.
//
// Thread affinity: main thread, except showWindows(), changeMenuitemStatus(),
// showPreferenceWindow(type) and the event handlers, which may be called from
// any thread and move their work to the main thread (holding the coordinator
// weakly). The coordinator is the host of its listener bindings: none runs
// once it is gone.
#pragma once

#include "Biz/Framework/ResourceHost.h"
#include "UI/logic/interfaces/ICheckKoUpdateWindowController.h"
#include "UI/logic/interfaces/IContactSelectorWindowController.h"
#include "UI/logic/interfaces/IDataMigrationWindowController.h"
#include "UI/logic/interfaces/IDock.h"
#include "UI/logic/interfaces/IMessageManagerWindowController.h"
#include "UI/logic/interfaces/IPreferenceWindowController.h"
#include "UI/logic/interfaces/ISessionEndAlerts.h"
#include "UI/logic/interfaces/ISetAvatarWindowController.h"
#include "UI/logic/interfaces/IStatusBar.h"
#include "UI/logic/interfaces/IUpdateKoController.h"
#include "UI/logic/interfaces/IV2ChatWindowController.h"
#include "UI/logic/interfaces/IVerifyCodeRelogin.h"
#include "UI/ports/Geometry.h"
#include "UI/ports/IAlertPresenter.h"
#include "platform/Clock.h"
#include "platform/SerialQueue.h"

#include <nlohmann/json.hpp>

#include <any>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ko {

class EventPort;
class Facade;

class UIManager : public ResourceHost, public std::enable_shared_from_this<UIManager> {
public:
    using Handler = void (UIManager::*)(const void* sender, const std::any& data);

    // One listener binding of start-up: the manager's facade accessor, the
    // event and the handler.
    struct ListenerBinding {
        const char* manager;
        const char* event;
        std::shared_ptr<EventPort> (*port)(const Facade& facade);
        Handler handler;
    };
    static const std::array<ListenerBinding, 10> kListenerBindings;
    static const ListenerBinding kAppNameBinding;

    // The statuses of the signed-in user; 1 to 4 count as online.
    static constexpr int kStatusOnline = 1;
    static constexpr int kStatusOffline = 5;

    static constexpr const char* kForwardMessageQueueLabel = "forwardMessageQueue";
    // Less of the main window than this (points) left on the visible screen
    // area in either direction, and adjustChatWindowOrigin() centres it.
    static constexpr double kMinVisibleWindowPart = 20;

    static std::shared_ptr<UIManager> create();
    // The coordinator the facade made (null before the facade's load).
    static std::shared_ptr<UIManager> sharedInstance();
    ~UIManager() override;

    // ---- start-up and end
    void load();
    // Closes the secondary windows (CloseAllWindow); the facade calls it at the end.
    void clearSesion();
    // Each answers true when start-up must stop.
    bool checkUpdateBeforeAppLoad();
    bool checkDataMigrationBeforeAppLoad();
    bool checkShareImagesFolderMigrationBeforeAppLoad();
    // Makes the main window's controller when there is none; centres the
    // window and brings the application to the front.
    void setupChatWindow();

    // ---- main window and focus
    void showWindows();
    // The reaction to a click on the task-bar tile.
    void reopenApp();
    // Centres the window that holds the focus when less than
    // kMinVisibleWindowPart of it remains on its screen's visible area.
    void adjustChatWindowOrigin();
    // The main window (null before setupChatWindow or without a view factory).
    std::shared_ptr<IWindowView> chatWindow() const;
    // The key torn-out chat's window if there is one, else the main window.
    std::shared_ptr<IWindowView> mainChatWindow() const;
    std::shared_ptr<IChatViewController> mainChatViewController() const;
    // The chat view of the key window (main or torn out), or null.
    std::shared_ptr<IChatViewController> currentChatViewController() const;
    std::shared_ptr<IChatEditorViewController> currentChatEditorVC() const;
    // The full frame of mainChatWindow()'s screen; zero without one.
    Rect mainWindowsScreeRect() const;
    // mainChatWindow() is as wide as its screen (false without window or screen).
    bool isMainWindowZoomed() const;
    Rect mainWindowRect() const;
    // The frame of the chat's torn-out window when it has one, else of the main window.
    Rect getWindowRect(std::int64_t targetId, int chatType) const;
    // The frame of the main window's chat view; zero without one.
    Rect mainChatviewRect() const;
    void moveMainWindow(const Rect& frame);
    void moveChatWindow(const Rect& frame, std::int64_t targetId, int chatType);
    double mainChatWindowLeftPanelWidth() const;
    bool isEditViewFocus() const;
    bool isChatMessageViewFocus() const;

    // ---- status and menus
    // Enables the items that need a signed-in user exactly when `status` is
    // not offline: tags 2 and 3 of the application menu, tag 1 of the help
    // menu, and both menus' automatic enabling.
    void changeMenuitemStatus(int status);

    // ---- other windows of start-up
    void showPreferenceWindow();
    void showPreferenceWindow(int type);
    void showChangeHeadWindow();
    void showChangeGroupHeadWindow(std::int64_t groupId);
    // The update window on `view` with `data` (made when the slot is empty).
    void openKoUpdateWindowWithViewType(int view, const nlohmann::ordered_json& data);
    // The application came back to the front from hidden: makes its current
    // chat the active one. Does nothing until the chat session exists.
    void activeCurrentChat() {}

    // ---- event handlers (sender, data); virtual so tests can observe them
    virtual void onUpdateAppNameChanged(const void* sender, const std::any& data);
    virtual void onLoginEventHandler(const void* sender, const std::any& data);
    virtual void onLogoutEventHandler(const void* sender, const std::any& data);
    virtual void onKickedOffEventHandler(const void* sender, const std::any& data);
    virtual void onStatusChangeHandler(const void* sender, const std::any& data);
    virtual void onKotokenOrZtussTimeout(const void* sender, const std::any& data);
    virtual void onStaffInfoRefreshedEventHandler(const void* sender, const std::any& data);
    virtual void onUpdateHomePageHandler(const void* sender, const std::any& data);
    virtual void onAppMsgPushHandler(const void* sender, const std::any& data);
    virtual void onDownloadAppFinished(const void* sender, const std::any& data);
    virtual void onToDoRecvRemind(const void* sender, const std::any& data);

    // ---- flags and values
    bool isHidden() const { return m_isHidden; }
    void setIsHidden(bool hidden) { m_isHidden = hidden; }
    bool isShowBindTipWhenStart() const { return m_isShowBindTipWhenStart; }
    void setIsShowBindTipWhenStart(bool show) { m_isShowBindTipWhenStart = show; }
    const std::string& updatedAppPath() const { return m_updatedAppPath; }
    void setUpdatedAppPath(std::string path) { m_updatedAppPath = std::move(path); }
    const std::shared_ptr<SerialQueue>& forwardMessageQueue() const { return m_forwardMessageQueue; }
    // Open built-in browser windows; filled by the browser windows' code.
    std::map<std::string, std::shared_ptr<IWindowController>>& browserControllerDict() {
        return m_browserControllers;
    }
    std::map<std::string, std::shared_ptr<IWindowController>>& inBuiltAppControllerDictByAgentId() {
        return m_inBuiltAppControllers;
    }
    std::map<std::string, std::shared_ptr<IWindowController>>& multiTabAppControllerDictByAgentId() {
        return m_multiTabAppControllers;
    }
    // The half-second timer of a manual update check (0: none).
    Clock::TimerId checkUpdateTimer() const { return m_checkUpdateTimer; }
    void setCheckUpdateTimer(Clock::TimerId timer) { m_checkUpdateTimer = timer; }

    // ---- slots
    std::shared_ptr<IV2ChatWindowController> chatWindowController() const { return m_chatWindowController; }
    std::shared_ptr<IStatusBar> statusBar() const { return m_statusBar; }
    void setStatusBar(std::shared_ptr<IStatusBar> statusBar) { m_statusBar = std::move(statusBar); }
    std::shared_ptr<IDock> dockTile() const { return m_dockTile; }
    void setDockTile(std::shared_ptr<IDock> dock) { m_dockTile = std::move(dock); }
    std::shared_ptr<ISetAvatarWindowController> setAvatarWindowController() const { return m_setAvatar; }
    std::shared_ptr<ISetAvatarWindowController> setGroupAvatarWindowController() const {
        return m_setGroupAvatar;
    }
    std::shared_ptr<IUpdateKoController> updateKoController() const { return m_updateKoController; }
    // The window closed: the slot empties.
    void setUpdateKoController(std::shared_ptr<IUpdateKoController> controller) {
        m_updateKoController = std::move(controller);
    }
    // Made on first use, then reused. Null when the window factory has none.
    std::shared_ptr<IPreferenceWindowController> preferenceWindowController();
    std::shared_ptr<IDataMigrationWindowController> dataMigrationWindowController();
    // Its empty page is loaded when it is made.
    std::shared_ptr<IMessageManagerWindowController> messageManagerController();
    std::shared_ptr<IContactSelectorWindowController> contactSelectorController();

    // ---- the end of a session, relaunch and update checks (UIManagerSession.cpp)
    //
    // Kick-off: each notice first ends the running super conference and the
    // conferences, then shows one sheet (kKickOffSheets, first match wins);
    // "relaunch" there is terminateAndLaunchNewInstance(). Every path to a
    // new login state ends this process.

    // One row of the kick-off table.
    struct KickOffSheet {
        enum class Ending { relaunch, relaunchOnDefault, reloginOnDefault };
        const char* text;             // localisation key of the informative text
        const char* defaultButton;    // localisation key
        const char* alternateButton;  // null: one button
        Ending ending;
    };
    // The row for a notice; `clearAcc` 1 wins over any reason.
    static const KickOffSheet& kickOffSheetFor(long long reason, long long clearAcc);

    // Closes one window when it is visible or minimised; nothing when the
    // controller is empty or its window was never loaded. The slot keeps it.
    void CloseWindowController(const std::shared_ptr<IWindowController>& controller);
    // Closes the secondary windows in kCloseAllWindowSlots order, then an
    // application-modal dialog that is open.
    void CloseAllWindow();
    struct WindowSlot {
        const char* name;
        std::shared_ptr<IWindowController> (*get)(const UIManager& self);
    };
    static const std::array<WindowSlot, 5> kCloseAllWindowSlots;

    // Ends the process and starts the program again: updatedAppPath when set,
    // else the running program; through restart.sh when its digest is the
    // built one, else the program itself waiting for this process to end.
    void terminateAndLaunchNewInstance();
    // The new process's argument vector (program first, no shell).
    static std::vector<std::string> relaunchArguments(const std::filesystem::path& script,
                                                      const std::string& storedDigest, long long pid,
                                                      const std::string& appPath);
    // The MD5 of restart.sh as built (32 lowercase hexadecimal digits).
    static const char* restartScriptDigest();
    // Tells the user `text` and relaunches; only the first call of the
    // process does anything, whichever thread makes it.
    virtual void restartSelf(const std::string& text);

    // Update checks; the manual one shows its checking window only when the
    // answer takes longer than kCheckUpdateWindowDelay.
    static constexpr std::chrono::milliseconds kCheckUpdateWindowDelay{500};
    void showUpdateKoWindowWithIsManual(bool isManual);
    void checkUpdateTimerCallback();
    void openCheckKoUpdateWindow(bool failed);
    void invalidateCheckUpdateTimer();
    // The automatic check after each login.
    virtual void checkUpdate();
    std::shared_ptr<ICheckKoUpdateWindowController> checkKoUpdateWindowController() const {
        return m_checkKoUpdateWindowController;
    }

    // Where the session-end sheets and the verify-code re-login go; null: logged.
    void setSessionEndAlerts(std::shared_ptr<ISessionEndAlerts> alerts) {
        m_sessionEndAlerts = std::move(alerts);
    }
    void setVerifyCodeRelogin(std::shared_ptr<IVerifyCodeRelogin> relogin) {
        m_verifyCodeRelogin = std::move(relogin);
    }
    // ---- alerts, sheets, toasts and tips (UIManagerAlerts.cpp)
    //
    // Texts are localisation keys except the tips handed in, which are shown
    // verbatim. Answers: 1 the default button, 0 the alternate. The queued
    // variants may be called from any thread: their work moves to the main
    // thread holding this coordinator weakly, and once it has gone nothing is
    // shown and no handler runs. Everything else runs on the main thread.
    // A sheet variant with no window fallback that is given none shows its
    // alert application-modal instead.
    using AlertHandler = std::function<void(int answer)>;

    static AlertContent createAlterOneButtonWithTips(const std::string& text);
    // The title, or global_Tip without one.
    static AlertContent createAlterTwoButtonsWithTips(const std::string& text,
                                                      const std::optional<std::string>& title);
    static AlertContent createAlterTwoButtonsWithTips(const std::string& text);

    // Application-modal, no window; answers through `handler`, never blocking.
    void showModalAlertWindowTips(const std::string& text, AlertHandler handler);
    // Queued; a sheet on the main window (never a torn-out chat).
    void showTwoButtonAlertWithTips(const std::string& text, AlertHandler handler);
    void showTwoButtonAlertWithTips(const std::string& text, const std::string& title, AlertHandler handler);
    // Queued; on `window`, or mainChatWindow() when null.
    void showTwoButtonAlertWithTips(const std::string& text, const std::string& title,
                                    std::shared_ptr<IWindowView> window, AlertHandler handler);
    // Queued; on `window`, no fallback.
    void showTwoButtonAlertWithTipsWindow(const std::string& text, std::shared_ptr<IWindowView> window,
                                          AlertHandler handler);
    // Queued; on `window`, no fallback; the alert's own window gets
    // `alertSharingType` (0 keeps it out of capture and sharing).
    void showTwoButtonAlertWithTips(const std::string& text, int alertSharingType,
                                    std::shared_ptr<IWindowView> window, AlertHandler handler);
    // Queued; a sheet on the main window; handler(1) when closed.
    void showOneButtonAlertWithTips(const std::string& text, AlertHandler handler);
    // Queued; on `window`, or the main window when null.
    void showOneButtonAlertWithTips(const std::string& text, std::shared_ptr<IWindowView> window,
                                    AlertHandler handler);
    void showErrorTipSheetModalForWindow(const std::string& text, std::shared_ptr<IWindowView> window,
                                         AlertHandler handler);
    void showErrorTipSheetModalForWindow(const std::string& text, std::shared_ptr<IWindowView> window);
    void showErrorTipSheetModalForChatWindow(const std::string& text);
    // Queued; application-modal with mainChatWindow() as parent; `title` is
    // shown as given, not looked up.
    void showCommonForAlertSomeTips(const std::string& title, const std::string& tips);
    // False, showing nothing, while the current user is online; else shows
    // the offline-call tip on the main window and answers true.
    bool showVoipOfflineOperationTips();
    // A group operation's server result code as an error tip on mainChatWindow().
    void processCommonExceptionCode(int code);
    static const char* exceptionCodeTipKey(int code);

    // Queued; centred on `window`'s frame, or on mainWindowRect() when null.
    void showToastWithText(const std::string& text, std::shared_ptr<IWindowView> window);
    // Centred in `rectOnScreen` (mainWindowRect() when zero). extInfo keys:
    // "toastTime" (seconds, default 2), "sharingNone" (boolean).
    void showToastWithText(const std::string& text, const Rect& rectOnScreen,
                           const nlohmann::ordered_json& extInfo);
    std::shared_ptr<IPopover> mainWindowTipToast() const { return m_mainWindowTipToast; }
    // The toast's pending close timer (0: none).
    Clock::TimerId tipToastTimer() const { return m_tipToastTimer; }

    // Adds the image to the custom emotions: the bubble when added, a toast
    // when already collected, nothing otherwise.
    void handleAddEmotionFile(const std::string& path);
    void addTipPopover();
    // `rect` in the main window's coordinates; the bubble stands above its middle.
    void showTipAddEmotionByRect(const Rect& rect);
    std::shared_ptr<IPopover> tipPopover() const { return m_tipPopover; }

    // Plays "winks.wav" and moves the window `shakeNumber` times left and
    // right by `horizOffset` points over half a second.
    void shakeWindow(const std::shared_ptr<IWindowView>& window, int shakeNumber, double horizOffset);
    // The origins a shake passes through, from `origin` back to it.
    static std::vector<Point> shakeKeyFrames(const Point& origin, int shakeNumber, double horizOffset);

    // ---- login completion tasks (UIManagerLoginTasks.cpp)
    // Logs the machine's facts (disk, memory, hosts and proxy, suspicious processes).
    static void printUserSystemInfo();
    // Makes the data-migration controller when the slot is empty and has it
    // report the last migration's result.
    void sendStatisticForDataMigration();
    // The delay between a login event and its later reports (task C).
    static constexpr std::chrono::seconds kLoginReportDelay{3};
    // TEST ONLY: the once-per-process parts of the login tasks run again.
    static void resetLoginOnceFlagsForTesting();
    // TEST ONLY: waits until the background login tasks queued so far ended.
    static void waitForLoginTasksForTesting();

protected:
    UIManager();

private:
    // A new controller of `className` from the window factory through
    // `Interface`; null, with an ERROR line, when there is none.
    template <class Interface>
    static std::shared_ptr<Interface> makeController(const char* className) {
        auto controller = std::dynamic_pointer_cast<Interface>(newWindowController(className));
        if (!controller) reportMissingController(className);
        return controller;
    }
    static std::shared_ptr<IWindowController> newWindowController(const char* className);
    static void reportMissingController(const char* className);

    void bindListener(const ListenerBinding& binding);
    // Runs `work` on the main thread with this coordinator, if it still exists then.
    void onMain(std::function<void(UIManager&)> work);
    void handleKickedOff(const nlohmann::ordered_json& data);
    void endKickOffSheet(const KickOffSheet& sheet, int answer);
    void handleRelogin(const nlohmann::ordered_json& data, const std::optional<Error>& error);
    void handleUpdateCheck(bool isManual, const nlohmann::ordered_json& result,
                           const std::optional<Error>& error);
    void handleAutomaticUpdateCheck(const nlohmann::ordered_json& result);
    nlohmann::ordered_json updateWindowData(const nlohmann::ordered_json& result) const;
    std::string localized(const char* key) const;
    void recordUpdateInstallation(bool failed);

    bool m_isHidden = false;
    bool m_isShowBindTipWhenStart = false;
    std::string m_updatedAppPath;
    std::shared_ptr<SerialQueue> m_forwardMessageQueue;
    std::map<std::string, std::shared_ptr<IWindowController>> m_browserControllers;
    std::map<std::string, std::shared_ptr<IWindowController>> m_inBuiltAppControllers;
    std::map<std::string, std::shared_ptr<IWindowController>> m_multiTabAppControllers;
    Clock::TimerId m_checkUpdateTimer = 0;

    std::shared_ptr<IV2ChatWindowController> m_chatWindowController;
    std::shared_ptr<IStatusBar> m_statusBar;
    std::shared_ptr<IDock> m_dockTile;
    std::shared_ptr<IPreferenceWindowController> m_preferenceWindowController;
    std::shared_ptr<ISetAvatarWindowController> m_setAvatar;
    std::shared_ptr<ISetAvatarWindowController> m_setGroupAvatar;
    std::shared_ptr<IDataMigrationWindowController> m_dataMigration;
    std::shared_ptr<IMessageManagerWindowController> m_messageManagerController;
    std::shared_ptr<IContactSelectorWindowController> m_contactSelectorController;
    std::shared_ptr<IUpdateKoController> m_updateKoController;
    std::shared_ptr<ICheckKoUpdateWindowController> m_checkKoUpdateWindowController;
    std::shared_ptr<ISessionEndAlerts> m_sessionEndAlerts;
    std::shared_ptr<IVerifyCodeRelogin> m_verifyCodeRelogin;
    std::atomic<bool> m_restartRequested{false};

    // A session-end sheet on the main chat window: through the session-end
    // alerts when set, else this coordinator's own alerts; without either it
    // is logged and its default taken. No alternate button: one button.
    void showSessionEndSheet(const std::string& text, const std::string& title,
                             const std::string& defaultButton, const std::string& alternateButton,
                             std::function<void(int)> handler);

    // alerts and popovers
    void presentAlert(const AlertContent& alert, AlertAttachment where, AlertHandler handler);
    void cancelTipToastTimer();
    void cancelTipPopoverTimer();
    std::shared_ptr<IPopover> m_mainWindowTipToast;
    std::shared_ptr<IPopover> m_tipPopover;
    Clock::TimerId m_tipToastTimer = 0;
    Clock::TimerId m_tipPopoverTimer = 0;

    // login tasks
    void runLoginTaskA();
    void runLoginTaskB();
    static void runLoginTaskD();
};

}  // namespace ko
