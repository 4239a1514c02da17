// Dispatcher: the one hub behind the core session. It owns the relay thread
// and the login master, observes the server manager, and holds the
// application's event callback behind a lock.
//
// Thread affinity: the session's operations on the application's threads, which
// answer at once or post to the relay thread; socket reports on the link's I/O
// thread; calls into the event callback under the callback lock.
#pragma once

#include "KoCoreCallbacks.h"
#include "KoCoreTypes.h"
#include "LoginManager/LoginTimings.h"
#include "dispatcher/LoginMaster.h"
#include "dispatcher/RelayThread.h"
#include "dispatcher/SocketEvtObserver.h"
#include "relay/IoContextRelay.h"

#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kocore {

// Must be held by a shared pointer: work posted to the relay thread keeps it
// alive. The session's operations run on the application's threads and
// either answer at once or post to the relay thread; the socket reports
// (onSocket..., socketReceive...) arrive on the link's I/O thread. Every call
// into the event callback except onDnsLookup runs under the callback lock.
class Dispatcher : public std::enable_shared_from_this<Dispatcher> {
public:
    // Largest packet transmit accepts, in bytes.
    static constexpr int kMaxPacketLength = 102400;
    // How long a name lookup may take before it is given up.
    static constexpr std::chrono::seconds kDnsLookupLimit{5};

    // One resolved address and port, or nothing. Runs on a lookup thread of
    // its own, never on the relay thread.
    struct ResolvedAddress {
        std::string address;
        int port = 0;
    };
    using Resolver = std::function<std::optional<ResolvedAddress>(const std::string& name)>;

    // The timings and clock are those of the login automata and of the
    // lookup limit; tests shorten them.
    explicit Dispatcher(LoginTimings timings = {}, std::shared_ptr<ko::Clock> clock = nullptr);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    // ---- From the session (application threads) ----
    bool init();
    bool deinit();
    bool isInited() const { return !m_deinited.load(); }
    bool login(const _LoginInfo_T* info, ILoginCallback* callback);
    bool logout();
    bool offline();
    bool cancel();
    void sendKeepAlive(int seconds);
    int clearIpCache();
    int relocate_ip(const char* json);
    bool set_retrylogin_interval(const char* json, unsigned int maxDelayMs);
    void setIpV6Enable(bool enable);
    void networkChanged(_NetworkChange_T change);
    bool transmit(const _DirectMessage_T* message, _MessageDestinationType dest, long long logid);
    bool loginToPublicAccount(const char* cookie, int len, long long logid);
    bool login2X(const char* data, int len);
    void forcesendfail();
    void set_state_callback(ILoginCallback* callback);
    void set_notify_callback(IEvtCallback* callback);
    void dnsLookup(const char* name, int len, int tag);
    void dumpSelf();
    // Both write at most outCapacity bytes to out. encryptData: the length
    // written, -1 for bad arguments, no link or nothing written, -3 when the
    // result does not fit, or the link's negative code. decryptData: the
    // length written, 0 for bad arguments, otherwise as encryptData.
    int encryptData(const char* in, int len, _MessageDestinationType dest, char* out, int outCapacity,
                    int compress);
    int decryptData(const char* in, int len, _MessageDestinationType dest, char* out, int outCapacity,
                    int decompress);
    const char* get_connection_stat();
    const char* get_LastSuccessConnectInfo();
    const char* get_ips_stat();

    // ---- From the server manager (link I/O thread) ----
    void onSocketWillConnect();
    void onSocketConnected(unsigned int result, int fastLogin);
    void onSocketDisconnected(unsigned int reason);
    void onHeartBeatTimeOut();
    void socketReceiveHeartbeat();
    void socketReceiveNotifycation(int code, int arg, const char* data, int len);
    void onSocketData(const unsigned char* data, unsigned int len, long long logid);
    // The same with the packet as the server manager parsed it on arrival
    // (null: it did not parse); the login master reads that form, never the
    // text again.
    void onSocketData(const unsigned char* data, unsigned int len, long long logid,
                      const std::shared_ptr<BaseResponse>& parsed);

    // Copies the application's device facts into the login data cache.
    static void setRiskParams(const risk_params& params);

    // The buffer a posted packet travels in: the length bytes and one 0 byte,
    // copied once into storage sized for both.
    static std::shared_ptr<std::vector<char>> copyPacket(const char* data, int length);

    // ---- Relay thread ----
    void doTransmit(const std::shared_ptr<std::vector<char>>& packet, _MessageDestinationType dest,
                    long long logid);
    void doDnsLookup(const std::shared_ptr<std::string>& name, int tag);

    // For tests: replaces the name resolver (the system's by default).
    void setResolver(Resolver resolver);
    LoginMaster& loginMaster() { return *m_loginMaster; }
    // Runs `work` on the relay thread and returns once it has run.
    void runOnRelay(const std::function<void()>& work);

    // Lookups that may wait on the resolver at the same time.
    static constexpr std::size_t kLookupThreads = 2;
    // The code encryptData and decryptData return when the result does not fit.
    static constexpr int kOutputTooSmall = -3;

private:
    // Delivers a packet the login master has seen and answered with `r`.
    void deliverSocketData(const unsigned char* data, unsigned int len, long long logid, uint32_t r);
    // Takes the callback lock and calls `call` with the event callback, if any.
    template <class F>
    bool withCallback(F&& call);
    void refreshApn();

    LoginTimings m_timings;
    std::shared_ptr<ko::Clock> m_clock;
    SocketEvtObserver m_observer{this};
    std::unique_ptr<RelayThread> m_relayThread;
    std::unique_ptr<IoContextRelay> m_relay;
    std::shared_ptr<LoginMaster> m_loginMaster;
    std::atomic<bool> m_deinited{true};
    std::mutex m_callbackLock;
    IEvtCallback* m_notifyCallback = nullptr;  // guarded by m_callbackLock
    std::mutex m_resolverLock;
    Resolver m_resolver;  // guarded by m_resolverLock
    // Name lookups run here, never on the relay thread.
    boost::asio::thread_pool m_lookups{kLookupThreads};
};

}  // namespace kocore
