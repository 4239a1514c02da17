// KoDNS: resolves the IM server's two host names for the address pool, with
// a short wait and a per-network cache of the last good answer.
//
// Thread affinity: the KoDNS thread, where resolutions complete; getIp, init,
// deInit and startUpdate are safe from any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace kocore {

// What is known of the two host names on one network.
struct DNSCache {
    struct Host {
        std::string address;       // the last accepted address, "" if none
        bool noWait = false;       // set once a wait or a resolution failed
        bool firstFailure = true;  // cleared when noWait is set
    };
    Host main;    // kind 3, the main host name
    Host second;  // kind 4, the second host name

    Host& forKind(int kind) { return kind == 4 ? second : main; }
    const Host& forKind(int kind) const { return kind == 4 ? second : main; }
};

// Resolves host names on a thread of its own and caches the answers per
// network name, so that a connect on a known network never waits for the
// name service.
//
//   new ──init──▶ running ──deInit──▶ stopped ──init──▶ running ...
//   (de-initialised)  thread runs,       thread ended,
//                     cache emptied      waiters woken
//
// Thread affinity: resolutions complete on the KoDNS thread; getIp may be
// called from any thread and blocks for at most its time-out; init, deInit
// and startUpdate may be called from any thread and are serialised. Must be
// owned by a std::shared_ptr: every pending resolution holds one.
class KoDNS : public std::enable_shared_from_this<KoDNS> {
public:
    // The outcome of one lookup: an error, or the addresses as text in the
    // order the name service gave them.
    using ResolveDone = std::function<void(std::error_code error, std::vector<std::string> addresses)>;
    // Starts looking `host` up for the service kService; calls `done` once,
    // from any thread. `service` is the KoDNS thread's I/O context.
    using Resolver =
        std::function<void(boost::asio::io_context& service, const std::string& host, ResolveDone done)>;

    // Resolves through the system's name service (getaddrinfo, address
    // families configured on this host only).
    KoDNS();
    explicit KoDNS(Resolver resolver);
    ~KoDNS();
    KoDNS(const KoDNS&) = delete;
    KoDNS& operator=(const KoDNS&) = delete;

    // Empties the cache, forgets the last kind asked for, stops a running
    // thread and starts a fresh one. 0 on success, -1 when no thread could be
    // started (the resolver then stays de-initialised).
    int init();
    // Starts the thread when none runs; a no-op while de-initialised.
    void startUpdate();
    // Stops the thread (waiting up to kThreadJoinMs, then letting it go) and
    // wakes every caller waiting in getIp. Safe to call twice.
    void deInit();
    bool isDeInit() const;

    // The address to use for `host` of the given kind on `network`:
    //   an IPv4 or IPv6 literal: `host` itself;
    //   kind 2, 6, 7: `host`; kind 3 or 4: the cached answer for the network,
    //   after waiting up to timeoutMs for a fresh one while none is cached and
    //   no earlier lookup of that kind on that network timed out or failed;
    //   any other kind: "".
    // Kinds 3 and 4 start a resolution on every call, refreshing the cache.
    std::string getIp(const std::string& network, const std::string& host, int kind, int timeoutMs);

    // True for an answer the cache must not take: not an address literal, in
    // 192.168.0.0/16 (also as an IPv4-mapped IPv6 address), or one of the
    // public name servers 8.8.8.8 and 114.114.114.114.
    static bool isFilteredAddress(const std::string& text);

    // A copy of the cache entry of `network`, if one exists (diagnostics).
    std::optional<DNSCache> cacheEntry(const std::string& network) const;

    static constexpr const char* kService = "80";
    static constexpr int kThreadJoinMs = 2000;

private:
    struct Service;

    void deInitLocked();
    bool startUpdateLocked();
    void startResolve(const std::shared_ptr<Service>& service, const std::string& network,
                      const std::string& host, int kind);
    void handleResolve(std::error_code error, const std::vector<std::string>& addresses, int kind,
                       const std::string& network, const std::string& host);
    void stopThread();

    const Resolver m_resolver;

    // Guarded by m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wakeup;
    std::shared_ptr<Service> m_service;  // null while de-initialised
    std::map<std::string, DNSCache> m_cache;
    int m_lastKind = -1;
    uint64_t m_wakeups = 0;  // bumped by every wake-up, so none is lost
    bool m_deInit = true;

    // Guarded by m_lifecycleMutex, taken before m_mutex.
    std::mutex m_lifecycleMutex;
    std::thread m_thread;
    std::future<void> m_threadEnded;
};

}  // namespace kocore
