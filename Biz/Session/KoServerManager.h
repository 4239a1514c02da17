// ko::KoServerManager: the business manager that owns the signed-in user's
// session with the IM server (not the core's kocore::KoServerManager).
//
// At creation it makes the IM client, wires the client's offline delay and
// gives the client its core configuration (the manual server setting when one
// is in force, else the built-in one). A login becomes a core login; on
// success it builds what belongs to the user: the user, the system character,
// the saved account, the per-user context with the user's database, the
// message service and the per-login consoles, and it installs the server-event
// table. login_ready (doLoginReady) makes the connection online.
//
// Connection status (connectionStatus(), fired through
// onUserCurrentConnectStatusChange with {"newStatus","previousStatus"} before
// the new value is stored):
//
//          login fails, UNLOGIN
//     any ------------------------> 0 disconnected
//     any --OFFLINE, setCurrentUserOffine--> 1 offline
//     any --LOGGEDIN, RETRYING, LOGGING----> 2 connecting
//     any --login_ready acknowledged-------> 3 online
//
// A LOGGEDIN report while the status is 1 or 2, or one that ends an offline
// delay, is a reconnection: the session's tokens are taken over and the
// reconnect block runs with the new login result.
//
// Server events: the client hands every notification to onServerEvent(); the
// table built at each login success maps the module word to the object that
// handles it (IKoServerEventHandler). "friend", "contact", "cm" and "event"
// run on "eventQueue" (at most 3 at once), all others on the caller's thread;
// a "user" event the multi-device console does not handle goes to
// UserManager; anything else is logged and dropped. A handler's exception is
// logged and never ends the process.
//
// Per-user objects (user, system, context, database updater, message service)
// are made at the first login success of the run and kept; the consoles and
// the event table are made anew at every login success.
//
// Thread affinity: the accessors are safe from any thread. Login, its answers,
// user-state reports, presence changes and status changes run on the manager
// queue (login() and the client's blocks hop there); setCurrentUserOffine()
// runs on its caller's thread. Blocks handed to the client and the offline
// delay hold the manager weakly.
#pragma once

#include "Biz/Facade/BaseManager.h"
#include "Biz/Facade/KoBMBaseCharacter.h"
#include "Biz/IMS/KOIMSUserStateChange.h"
#include "Biz/IMS/KoIMSLoginInfo.h"
#include "Biz/IMS/KoIMSVerifyCodeInfo.h"
#include "Biz/Session/KoBMUser.h"
#include "Biz/Session/LoginInfo.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "Biz/interfaces/IKoServerManagerForUI.h"
#include "Biz/interfaces/KOIMSObserver.h"
#include "platform/Clock.h"
#include "platform/Error.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class EventPort;
class IKoBMAppUserManager;
class IKoBMContextFactory;
class IKoBMMultiClientConsoleService;
class IKoBMResourceConsoleService;
class IKoBMSessionMessageService;
class IKoServerEventHandler;
class IKoServerSessionNeighbours;
class IStatisticManager;
class KOIMSClient;
class KOIMSOfflineDelayHandler;
class KOIMSPacket;
class KoBMUtilConsoleService;
class NotificationCenter;
class OperationQueue;
class ZTDatabaseUpdater;

class KoServerManager final : public BaseManager,
                              public IKoServerManager,
                              public IKoServerManagerForUI,
                              public KOIMSObserver {
    struct PassKey {};

public:
    enum ConnectionStatus : std::int32_t {
        kConnectionStatusDisconnected = 0,
        kConnectionStatusOffline = 1,
        kConnectionStatusConnecting = 2,
        kConnectionStatusOnline = 3,
    };
    // The core's login states as the client reports them (RETRYCOUNTING arrives as OFFLINE).
    enum UserState : std::int32_t {
        kUnlogin = 0,
        kLoggedIn = 1,
        kRetrying = 2,
        kRetryCounting = 3,
        kOffline = 4,
        kNull = 5,
        kLogging = 6,
    };

    static constexpr const char* kKickoffNotification = "KO_NOTIFICATION_NAME_CURRENT_LOGIN_USER_KICKOFF";
    static constexpr const char* kUnloginNotification = "KO_NOTIFICATION_NAME_CURRENT_USER_UNLOGIN";
    static constexpr const char* kEventQueueName = "eventQueue";
    static constexpr int kEventQueueConcurrency = 3;
    static constexpr std::uint32_t kLocaleId = 2052;
    // The ability value of login_ready: 7455 with bit 0x10 cleared, as current systems send it.
    static constexpr std::int64_t kAbility = 7455 & ~0x10;
    static constexpr int kKickedOffCode = 418;
    static constexpr int kLinkFailedCode = 100001;
    static constexpr const char* kDeviceUUIDKey = "device_UUID";
    static constexpr const char* kStaffCleanedDefault = "IsExpirStaffCleand";

    // What a login hands back: on success nothing; on a refusal that needs a
    // verify code the challenge; otherwise the core's login record, if any.
    struct LoginOutcome {
        std::shared_ptr<const KoIMSLoginInfo> loginResult;
        std::optional<KoIMSVerifyCodeInfo> verifyCodeInfo;
    };
    using LoginCallback = std::function<void(const LoginOutcome& outcome, const Error& error)>;
    using ReconnectBlock =
        std::function<void(const std::shared_ptr<const KoIMSLoginInfo>& info, const Error&)>;
    using StatusResult = std::function<void(const Error& error)>;

    // What the manager is made with; empty members take the real defaults.
    struct Parts {
        std::shared_ptr<KOIMSClient> client;                     // none: a real client
        std::shared_ptr<IKoServerSessionNeighbours> neighbours;  // none: answers nothing, does nothing
        std::shared_ptr<IKoBMAppUserManager> appUsers;           // none: no account is saved
        std::shared_ptr<IStatisticManager> statistics;           // none: the registry's, if any
        std::shared_ptr<IKoBMContextFactory> contextFactory;     // none: KoBMContextPartsFactory
        std::shared_ptr<Clock> offlineDelayClock;                // none: the default clock
        NotificationCenter* eventCenter = nullptr;               // none: the process's default centre
    };

    static std::shared_ptr<KoServerManager> create(const std::shared_ptr<BizFacadeImp>& imp);
    static std::shared_ptr<KoServerManager> create(const std::shared_ptr<BizFacadeImp>& imp, Parts parts);
    KoServerManager(PassKey, const std::shared_ptr<BizFacadeImp>& imp, Parts parts);
    ~KoServerManager() override;

    // ---- login (9.101)
    void login(const LoginInfo& info, LoginCallback callback);
    // The IM client's answer to a login: success (code 200 with a result) or
    // failure, handled on the manager queue.
    void connectAnswered(std::shared_ptr<const KoIMSLoginInfo> result, const Error& error,
                         LoginCallback callback);
    // Builds the user's session from a login result; `info` is null after an
    // automatic reconnection. Runs on the manager queue.
    void loginSuccess(const std::shared_ptr<const KoIMSLoginInfo>& result,
                      const std::optional<LoginInfo>& info, LoginCallback callback);
    void loginFailed(const Error& error, const std::shared_ptr<const KoIMSLoginInfo>& result,
                     LoginCallback callback);
    void doLoginReady();
    // The stable device code of the user: stored "device_UUID", or a new one stored now.
    std::string getPcCodeByUserId(std::int64_t userId);
    void logout();
    void manuallyDisconnect();
    // Asks the persons subsystem to refresh the signed-in user's staff information.
    void refreshCurrentUserStaffInfo(std::function<void(const Error&)> result);
    // When a user is signed in, sets its product session cookie and s-token.
    void updateCurrentUserWithZtuss(const std::string& ztuss, const std::string& stoken);

    // ---- connection state and presence (9.103)
    std::int32_t connectionStatus() const override { return m_connectionStatus.load(); }
    const std::shared_ptr<EventPort>& onUserCurrentConnectStatusChange() const override {
        return m_statusPort;
    }
    void notifyServerEvent(const KOIMSUserStateChange& change);
    void offlineDelayEvent(const std::optional<KOIMSUserStateChange>& change);
    void trigerOfflineDelayIfNeed(const std::shared_ptr<KOIMSPacket>& packet);
    void setUserStatus(std::int32_t status, StatusResult result);
    void setCurrentUserOffine();
    void setReconnectBlock(ReconnectBlock block);
    bool manualOffline() const { return m_manualOffline.load(); }

    // ---- server events (9.102)
    void registerKoIMObserver();
    void onServerEvent(const std::shared_ptr<KOIMSEventImpl>& event) override;
    // Routes one event by words; what onServerEvent does with an event.
    void routeServerEvent(const std::string& module, const std::string& function, const std::any& data);
    // The modules whose handlers run on "eventQueue".
    static bool isQueuedModule(std::string_view module);
    // The 18 module words of the table, with the class of their handler.
    static const std::map<std::string, std::string, std::less<>>& moduleHandlerClasses();

    // ---- accessors
    LoginInfo loginInfo() const;
    // The IM client; null after logout().
    std::shared_ptr<KOIMSClient> imsClient() const;
    std::shared_ptr<KoBMUser> currentLoginUser() const;
    std::shared_ptr<ZTDatabaseUpdater> dbUpdater() const;
    std::shared_ptr<KoBMUtilConsoleService> util() const;
    std::shared_ptr<IKoBMResourceConsoleService> resource() const;
    std::shared_ptr<IKoBMMultiClientConsoleService> multiClient() const;
    std::shared_ptr<KOIMSOfflineDelayHandler> offlineDelayHandler() const { return m_offlineDelayHandler; }
    const std::shared_ptr<OperationQueue>& eventQueue() const { return m_eventQueue; }

    // IKoServerManager
    std::shared_ptr<IKoBMUser> loginUser() const override;
    std::shared_ptr<KOIMServer> koIMSServer() const override;
    std::shared_ptr<IKoBMMessageService> messageService() const override;
    std::shared_ptr<KoBMContext> loginUserContext() const override;
    std::shared_ptr<IKoBMBaseCharacter> system() const override;
    void cleanUpDb() override;
    int getInnerNetworkStatus() const override { return 0; }
    bool isNetworkAvailable() const override;
    bool isInSleepMode() const override;
    // IKoServerManagerForUI
    bool isManualConfigEnable() const override { return m_manualConfigEnable.load(); }
    std::int32_t getNetworkStatus() const override;
    // The companion-application link is not built: it never sent a session id.
    std::optional<std::string> getVQXSessionId() const override { return std::nullopt; }
    void updateLastMouseOrKeyTimestamp() override;
    double lastMouseOrKeyTimestamp() const { return m_lastMouseOrKeyTimestamp.load(); }
    void set_retrylogin_interval(const std::string& config, std::uint32_t maxDelayMs) override;
    void refreshOnlineDeviceList(DeviceListResult result) override;
    nlohmann::ordered_json getOnlineDeviceList() override;
    std::uint64_t currentDbSize() const override;

private:
    using ModuleTable = std::map<std::string, std::weak_ptr<IKoServerEventHandler>, std::less<>>;

    void init();
    void setupKoClient();
    void setupOfflineDelayHandler();
    std::weak_ptr<KoServerManager> weakSelf();
    std::shared_ptr<IStatisticManager> statistics() const;
    void setLoginInfo(const LoginInfo& info);
    void updateLoginInfo(const std::function<void(LoginInfo&)>& change);

    void setConnectionStatus(std::int32_t status);
    void handleUserState(const KOIMSUserStateChange& change);
    void sendStaticsForOffline();
    void deregisterKoIMObserver();

    void updateLoginAccount(const std::string& account);
    void createCurrentUserWithloginName(const KoIMSLoginInfo& result);
    void createCurrentSystem();
    void saveLoginUserInfo(const KoIMSLoginInfo& result, const std::optional<LoginInfo>& given);
    void prepareUserConsoleWithUserId(std::int64_t userId);
    void createContextForUser(std::int64_t userId);
    // Once per data folder, outside simplified Chinese: expired staff records go.
    void deleteExpirationDatas();
    void upgradeDatabase();
    void createConsoleServices();
    void asyncUpdateCurrentUser();
    void loginReadyAnswered(const Error& error);

    std::shared_ptr<IKoServerEventHandler> handlerForClass(const std::string& className) const;
    void callHandler(const std::shared_ptr<IKoServerEventHandler>& handler, const std::string& module,
                     const std::string& function, const std::any& data);

    Parts m_parts;
    std::shared_ptr<IKoServerSessionNeighbours> m_neighbours;
    NotificationCenter* m_eventCenter;
    std::shared_ptr<KOIMSOfflineDelayHandler> m_offlineDelayHandler;
    std::shared_ptr<OperationQueue> m_eventQueue;
    std::shared_ptr<EventPort> m_statusPort;

    std::atomic<std::int32_t> m_connectionStatus{kConnectionStatusDisconnected};
    std::atomic<bool> m_manualOffline{false};
    std::atomic<bool> m_manualConfigEnable{false};
    std::atomic<double> m_lastMouseOrKeyTimestamp{0};  // seconds since 1970

    mutable std::mutex m_lock;  // guards the members below
    std::shared_ptr<KOIMSClient> m_client;
    LoginInfo m_loginInfo;
    ReconnectBlock m_reconnectBlock;
    std::shared_ptr<KoBMUser> m_loginUser;
    std::shared_ptr<KoBMSystem> m_system;
    std::shared_ptr<KoBMContext> m_context;
    std::shared_ptr<ZTDatabaseUpdater> m_dbUpdater;
    std::shared_ptr<IKoBMSessionMessageService> m_messageService;
    std::shared_ptr<KoBMUtilConsoleService> m_util;
    std::shared_ptr<IKoBMResourceConsoleService> m_resource;
    std::shared_ptr<IKoBMMultiClientConsoleService> m_multiClient;
    std::shared_ptr<const ModuleTable> m_bizModules;
};

}  // namespace ko
