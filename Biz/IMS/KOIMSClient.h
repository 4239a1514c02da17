// ko::KOIMSClient: the application's one client of the IM link. It owns the
// core's environment and session (through IKOIMSCore), makes the protocol
// modules of its module table, sends their packets with a completion and a
// time-out, and turns the core's callbacks into login answers, state reports
// and server events.
//
//   sendPacket ─checks─> post ─> core ─> server
//     1 offline delay or not connected  -> "Server"/-1 on the failure queue
//     2 type 1 before the public-account link answered -> "Server"/-1 there too
//     3 shut down                       -> "Server"/-1 at once, on the caller
//   core notify ─copy─> "dataQueue" ─> parse ─> ack: its pending completion
//                                            └> else: module of the word / method
//
// "dataQueue" is one serial queue: packets are parsed, completed and handled
// one at a time in arrival order, so an acknowledgement never overtakes the
// notification before it. Completions run there and must hand long work on.
//
// Use: create(), install the hooks, setConfig(), connectWithLoginInfo(),
// setObserver(); at termination shutdown(), which is never undone.
//
// Thread affinity: every public member is safe from any thread. The core's
// callbacks arrive on its threads and reach the client through weak bridges,
// so a callback after the client is gone does nothing.
#pragma once

#include "Biz/IMS/KOIMSModuleTable.h"
#include "Biz/IMS/KOIMSUserStateChange.h"
#include "Biz/IMS/KoServerClock.h"
#include "Biz/interfaces/IKOIMSClient.h"
#include "Biz/interfaces/KOIMServer.h"
#include "platform/Clock.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kocore {
class IEvtCallback;
class IKoCoreSession;
class ILoginCallback;
}  // namespace kocore

namespace ko {

class EventCallback;
class IKOIMSCore;
class IKOIMSNetworkMonitor;
class ILoginManager;
class IStatisticManager;
class KOIMSPacketRouter;
class KoCoreNetDetectCallback;
class LogCallback;
class LoginCallback;
class LoginCallbackEvent;
class NotificationCenter;
class NotifyCallbackEvent;
class OperationQueue;
class SerialQueue;
class StateCallback;
class KOIMSUserModule;
class KOIMSConfigModule;
class KOIMSFileMoudle;
class KOIMSEventModule;
class KoIMDeviceModule;

class KOIMSClient final : public KOIMServer,
                          public IKOIMSClient,
                          public std::enable_shared_from_this<KOIMSClient> {
    struct PassKey {};

public:
    // What the client is made with; empty members take the real defaults.
    struct Parts {
        std::shared_ptr<IKOIMSCore> core;                      // none: the real core
        std::shared_ptr<IKOIMSNetworkMonitor> networkMonitor;  // none: answers reachable
        std::optional<KOIMSModuleTable> modules;               // none: defaultKOIMSModuleTable()
        std::shared_ptr<IStatisticManager> statistics;         // none: not reported
        std::shared_ptr<ILoginManager> loginManager;           // none: login type 0
        std::shared_ptr<Clock> timeoutClock;                   // times the requests' time-outs
        std::shared_ptr<OperationQueue> timeoutQueue;          // none: "KoCallBackDispatchQueue"
        KoServerClock::Sources clockSources;                   // none: boot time and wall clock
    };

    using OfflineDelayBlock = std::function<void(const std::optional<KOIMSUserStateChange>& change)>;
    using InOfflineDelayState = std::function<bool()>;
    using TrigerOfflineDelayIfNeed = std::function<void(const std::shared_ptr<KOIMSPacket>& packet)>;

    static constexpr const char* kDataQueueName = "dataQueue";
    static constexpr int kLogLevelInfo = 4;
    static constexpr int kLogLevelDebug = 2;
    static constexpr std::size_t kDeviceNameBytes = 48;
    static constexpr std::size_t kDeviceNameCharacters = 32;

    static std::shared_ptr<KOIMSClient> create(Parts parts = {});
    KOIMSClient(PassKey, Parts parts);
    ~KOIMSClient() override;
    KOIMSClient(const KOIMSClient&) = delete;
    KOIMSClient& operator=(const KOIMSClient&) = delete;

    // ---- set-up and life
    // Creates and starts the core session from the JSON configuration.
    void setConfig(const std::string& config);
    const std::string& serverConfig() const { return m_serverConfig; }
    void setObserver(std::weak_ptr<KOIMSObserver> observer) override;
    void disconnect() override;
    void shutdown() override;
    void sendKeepAlive() override;
    bool koCoreIsValied() const;

    // ---- hooks (installed by the session manager before the first send)
    UserStateChangeBlock userStateChangeBlock() const override;
    void setUserStateChangeBlock(UserStateChangeBlock block) override;
    OfflineDelayBlock offlineDelayBlock() const;
    void setOfflineDelayBlock(OfflineDelayBlock block);
    InOfflineDelayState inOfflineDelayState() const;
    void setInOfflineDelayState(InOfflineDelayState block);
    TrigerOfflineDelayIfNeed trigerOfflineDelayIfNeed() const;
    void setTrigerOfflineDelayIfNeed(TrigerOfflineDelayIfNeed block);

    // ---- sending and receiving
    std::uint32_t getNextSeq() override;
    void sendPacket(std::shared_ptr<KOIMSPacket> packet, KOIMSPacketCallback callBack) override;
    void sendPacket(std::shared_ptr<KOIMSPacket> packet) { sendPacket(std::move(packet), nullptr); }
    void dispatchServerEvent(std::shared_ptr<KOIMSEventImpl> event) override;
    // One packet as the core delivered it; handled on "dataQueue".
    void handleDataArrivedWithData(std::string bytes);
    void dispatchOfflineSysMsg(const std::shared_ptr<KOIMSPacket>& packet) override;
    void logPacket(const KOIMSPacket& packet) const;
    // Fails every pending request once with the time-out error.
    void cleanSendCache();
    // Not connected, server time forgotten, pending requests failed.
    void handleOfflineState();
    std::size_t pendingCount() const;
    // Runs `block` on "dataQueue" after everything queued there (tests, shutdown).
    void flushDataQueue() const;

    // ---- sleep and network
    void setSleepMode(bool sleep);
    bool isInSleepMode() const { return m_isInSleepMode; }
    void networkChanged(bool available) override;
    std::int32_t getNetworkStatus() const;
    bool isNetworkAvailable() const;
    // The process's default notification centre.
    static NotificationCenter& eventCenter();

    // ---- login and connection services
    void connectWithLoginInfo(const LoginInfo& info, LoginResult result) override;
    void connectWithPublicAccountWithCookie(const std::string& cookie, PublicAccountResult result) override;
    std::string getDeviceName() const override;
    // The computer's name and OS version the device name is made of.
    static std::string deviceNameFrom(const std::string& hostName, const std::string& osVersion);
    // The text cut, one character at a time from the end, to at most `bytes` UTF-8 bytes.
    static std::string subTextString(const std::string& text, std::size_t bytes);
    void setRelocateIpConfig(const std::string& config);
    void clearIpCache();
    void set_retrylogin_interval(const std::string& config, std::uint32_t maxDelayMs);
    void saveConnectionData(bool afterLogin);
    nlohmann::ordered_json getLastSuccessConnectInfo() const;
    void startNetDetect(const std::string& command);
    std::optional<std::string> encryptKey(std::string_view text, std::int32_t destination) override;

    // ---- state
    std::int64_t getCurrentUserID() const override { return m_imid; }
    void setCurrentUserID(std::int64_t uid) { m_imid = uid; }
    bool getZantoer() const override { return m_zantoer; }
    void setZantoer(bool value) { m_zantoer = value; }
    bool serverConnected() const override { return m_serverConnected; }
    void setServerConnected(bool value) { m_serverConnected = value; }
    bool pubAccountConnected() const { return m_pubAccountConnected; }
    void setPubAccountConnected(bool value) { m_pubAccountConnected = value; }
    bool isShutdown() const;

    // ---- server clock
    KoServerClock& serverClock() { return m_clock; }
    void setServerTime(std::int64_t seconds) { m_clock.setServerTime(seconds); }
    std::uint64_t getTimeCostSinceLogin() const override { return m_clock.getTimeCostSinceLogin(); }
    std::chrono::system_clock::time_point getTime() override { return m_clock.getTime(); }
    std::uint64_t getTimestampMs() override { return m_clock.getTimestampMs(); }
    std::uint64_t generateSBaseMsgId() override { return m_clock.generateSBaseMsgId(); }

    // ---- modules
    std::shared_ptr<KOIMSMessageModule> messageModule() const override;
    // The module of "user", or null when the table has none.
    std::shared_ptr<KOIMSUserModule> userModule() const;
    // The modules of "config" and "file", or null when the table has none.
    std::shared_ptr<KOIMSConfigModule> configModule() const;
    std::shared_ptr<KOIMSFileMoudle> fileModule() const;
    // The module of "event" and "appcenter", and that of "device"; null when the table has none.
    std::shared_ptr<KOIMSEventModule> eventMoudle() const;
    std::shared_ptr<KoIMDeviceModule> koDeviceModule() const;
    std::shared_ptr<KOIMSMoudle> moduleForWord(std::string_view word) const override;

    // ---- what the core's callbacks use
    std::shared_ptr<IStatisticManager> statistics() const { return m_parts.statistics; }
    std::shared_ptr<ILoginManager> loginManager() const { return m_parts.loginManager; }
    kocore::ILoginCallback* loginCallbackForCore() const;
    kocore::ILoginCallback* stateCallbackForCore() const;
    kocore::IEvtCallback* eventCallbackForCore() const;

private:
    void init();
    kocore::IKoCoreSession* session() const;
    void failLater(KOIMSPacketCallback callBack, const Error& error);

    Parts m_parts;
    std::string m_serverConfig;
    std::unique_ptr<KOIMSPacketRouter> m_router;
    std::shared_ptr<SerialQueue> m_dataQueue;
    std::shared_ptr<SerialQueue> m_failureQueue;  // link-down completions
    KoServerClock m_clock;

    mutable std::mutex m_lock;  // the session pointer, shutdown flag, observer and hooks
    kocore::IKoCoreSession* m_session = nullptr;
    bool m_shutdown = false;
    bool m_configuring = false;  // setConfig() is making the session
    std::weak_ptr<KOIMSObserver> m_observer;
    UserStateChangeBlock m_userStateChangeBlock;
    OfflineDelayBlock m_offlineDelayBlock;
    InOfflineDelayState m_inOfflineDelayState;
    TrigerOfflineDelayIfNeed m_trigerOfflineDelayIfNeed;

    std::atomic<std::int64_t> m_imid{0};
    std::atomic<bool> m_zantoer{false};
    std::atomic<bool> m_serverConnected{false};
    std::atomic<bool> m_pubAccountConnected{false};
    std::atomic<bool> m_isInSleepMode{false};

    std::shared_ptr<KOIMSMessageModule> m_messageModule;
    std::shared_ptr<NotifyCallbackEvent> m_notifyCallbackEvent;
    std::shared_ptr<LoginCallbackEvent> m_loginEvent;
    std::unique_ptr<LogCallback> m_logCallback;
    std::unique_ptr<EventCallback> m_eventCallback;
    std::unique_ptr<LoginCallback> m_loginCallback;
    std::unique_ptr<StateCallback> m_stateCallback;
    std::unique_ptr<KoCoreNetDetectCallback> m_netDetectCallback;
};

}  // namespace ko
