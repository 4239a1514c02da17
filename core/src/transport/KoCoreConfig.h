// KoCoreConfig: the IM core's configuration singleton.
//
// Thread affinity: none; any thread may call any member. `load` is meant for
// the application's thread, the cached getters for the relay and connection
// threads, where they cost two atomic reads and no lock once a load has
// finished.
#pragma once

#include "transport/IpItem.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace kocore {

class IpsPoll;
class JsonDelegate;
class KoDNS;
template <class Delegate>
class PropWrapper;

// Keeps the core's JSON configuration as a property tree, caches the
// switches and intervals the per-packet paths read, and answers named
// settings. Missing or unreadable settings answer their defaults.
//
// It also produces the candidate server addresses of each connect: the
// configured host lists, the relocation entries the server pushes, the
// cached host of the last good connection and the network facts (access
// point, NAT64) feed the address pool, which orders them.
//
// Locks, always taken in this order: the load lock (whole `load`, and a
// cached getter while no load has finished), the config lock
// (`set_retrylogin_interval`, the relocation list and the staged
// selection), the address lock (host lists, ports, resolver, pool and
// network facts), the tree wrapper's mutex (every tree access). The login
// data cache's locks are taken inside any of them and never call back. No
// lock is held while the resolver waits for an answer. The disable list has
// a reader-writer lock of its own, never held while another is taken.
class KoCoreConfig {
public:
    static KoCoreConfig* instance();

    KoCoreConfig(const KoCoreConfig&) = delete;
    KoCoreConfig& operator=(const KoCoreConfig&) = delete;
    ~KoCoreConfig();

    // Replaces the tree with the parsed `text` and refreshes every cache.
    // When the text does not parse, false is returned and the caches are
    // refreshed from the previous tree (the defaults on a first load).
    bool load(const std::string& text);

    // Settings read from the tree itself (not the caches).
    std::string getString(const std::string& path, const std::string& dflt) const;
    int getInteger(const std::string& path, int dflt) const;
    // Store at `path`, creating missing nodes; the caches are not touched.
    bool setString(const std::string& path, const std::string& value);
    bool setInteger(const std::string& path, int value);
    // Children of the node at `path`: 0 / "" when missing or out of range.
    int arrayCount(const std::string& path) const;
    std::string arrayItem(const std::string& path, int index) const;

    // Cached switches: non-zero enables.
    int isEnablePB();
    int isEnableFastLogin();
    int isEnableCacheIp();
    int isCheckXml2Pb();
    int isPrintSendXml();
    int isPrintSendPBString();
    int isPrintReceivedPBString();
    // Cached keep-alive intervals, seconds.
    int defaultInterval();
    int miniInterval();
    int echoInterval();

    // 1 when `key` is on the disable list. A non-empty list lower-cases
    // `key` in place first; list entries are compared exactly as written.
    int isDisablePb(std::string& key);
    // Number of disable-list entries at the last load.
    int isHaveDisablePbList();

    // Seconds to wait before retry `index` (0-based) of a login series: the
    // configured entry, or 16 past the end of the list.
    int reloginInterval(int index) const;

    // Stores the retry intervals `text` ("10,20" or "[10,20]") and the upper
    // bound of the random extra retry delay (at most 10000 ms). On failure
    // the previous intervals and bound stay.
    bool set_retrylogin_interval(const char* text, unsigned maxDelayMs);
    // Upper bound of the random extra delay before a login retry, ms.
    unsigned retryMaxDelay() const { return m_retryMaxDelay.load(std::memory_order_relaxed); }

    void dumpSelf();
    void CheckLogLevel();

    // The steps of `load`, callable alone.
    void CheckDisablePbList();
    void initdisablepblist();
    void loadmainparameter();

    // ---- Candidate server addresses ----

    // The candidate list of one connect attempt: the forced relocation
    // entries in order, then the pool's ordered list. False, with `out`
    // untouched, before the first load. Blocks while the resolver waits
    // (up to kDnsWaitMs per host name).
    bool getIpItems(std::vector<IpItem>& out);
    // The NAT64 rewrite every handed-out address passes through: in NAT64
    // mode an IPv4 address gains the prefix kNat64Prefix; outside it the
    // prefix is removed again and any other IPv6 address becomes "" (the
    // caller drops the item). Host names stay.
    IpItem ipAddressChange(IpItem item) const;
    bool isAddressV4(std::string text) const;
    bool isAddressV6(std::string text) const;

    // One pick from the host names / p1 host names / static hosts (an
    // empty item when the list is empty). Picks are drawn from a rand48
    // sequence seeded with the current second, so within one second every
    // draw is the same; `hostName` draws up to four times to avoid handing
    // out the address it returned last.
    IpItem hostName();
    IpItem hostName_p1();
    IpItem hostName_static();
    // The host-name item at a 0-based index, or an empty item.
    IpItem hostName(int index) const;
    // kDefaultPort when no port is configured, else the ports in rotation.
    int hostPort() const;

    // The cached host of the last good connection (type 7, one port),
    // rewritten; a cached name that rewrites to "" is forgotten.
    IpItem getCacheHostName();
    bool isCacheIpOK();
    // Forgets the cached host; 1 when the pool existed and dropped it too.
    int clearIpCache();
    // Queues an address that the staged selection hands out first.
    void addCacheHost(IpItem& item);

    // Replaces the relocation entries with the JSON array `jsonText`; null
    // or empty text clears them. A text that does not parse, is longer than
    // kMaxRelocateTextBytes or holds a malformed entry is refused with one
    // log line and the previous entries stay. Returns 0.
    int saveRelocateCfg(const char* jsonText);
    // Reads "host.addrs" from the tree.
    std::vector<IpItem> getRelocateIpList();
    // False only when `ip` is the first relocation entry's address.
    bool need_relocate_ip(std::string ip);
    // Moves the staged selection to the next relocation entry (stage 0 only).
    void skip_currentip();

    // The staged selection: one address per call, see the .cpp for the
    // stage table.
    IpItem BestHost();
    bool host_runout() const;
    IpItem getHostNameandPort();

    // Network facts, set by the dispatcher.
    void setIPV6Enable(bool on);
    void setApn(std::string apn);
    // One connect outcome for `ip`, reported to the pool.
    void updateIpStatus(std::string ip, bool ok);

    // Milliseconds the last resolution of a host name of `kind` took while
    // building a candidate list (kind 3: host name, kind 4: p1 host name);
    // 0 for any other kind.
    int dnsTime(int kind) const;

    // Test seams. The resolver factory makes the resolver of every load
    // (null restores the system resolver); the pick clock answers the
    // current time in whole seconds (null restores the wall clock).
    using ResolverFactory = std::function<std::shared_ptr<KoDNS>()>;
    void setResolverFactory(ResolverFactory factory);
    using SecondsSource = std::function<int64_t()>;
    void setPickClock(SecondsSource source);

    static constexpr int kDefaultPort = 1863;
    static constexpr int kDnsWaitMs = 500;
    static constexpr const char* kNat64Prefix = "64:ff9b::";
    // Longest relocation text taken from the server, bytes.
    static constexpr std::size_t kMaxRelocateTextBytes = 65536;

    // Largest retry delay bound `set_retrylogin_interval` stores, ms.
    static constexpr unsigned kMaxRetryDelayMs = 10000;
    // Retry wait past the end of the interval list, seconds.
    static constexpr int kRetryIntervalPastEnd = 16;

private:
    // The cached settings, in the order a load refreshes them.
    enum Cached : int {
        kEnablePb,
        kFastLogin,
        kCacheIp,
        kCheckXml2Pb,
        kPrintSendXml,
        kPrintSendPbString,
        kPrintReceivedPbString,
        kDefaultInterval,
        kMinInterval,
        kEchoInterval,
        kCachedCount
    };

    KoCoreConfig();

    int cached(Cached which);
    // With the load lock held: re-reads and stores while not loaded.
    int cachedLocked(Cached which);
    void checkDisablePbListLocked();
    void initDisablePbListLocked();
    void loadMainParameterLocked();

    // Rebuild the ports and the three host lists from the tree (load).
    void loadhostport();
    void loadhostname();
    void loadhostnamep1();
    void loadhostnamestatic();
    std::vector<IpItem> loadHostList(const char* path, int type);
    // Clears the queued hosts and replaces the resolver and the pool (load).
    void resetResolverAndPool();

    // One rand48 draw seeded with the current second, modulo `count`.
    std::size_t drawIndex(std::size_t count) const;
    static IpItem pickFrom(const std::vector<IpItem>& items, std::size_t index);
    // Resolves the name of `item` (kind 3 or 4) and hands the answer to the
    // pool; the address lock must not be held.
    void resolveIntoPool(IpItem item, int kind, const std::shared_ptr<KoDNS>& resolver,
                         const std::shared_ptr<IpsPoll>& pool, const std::string& apn);
    void feedStaticHosts(const std::shared_ptr<IpsPoll>& pool);
    // With the config lock held.
    IpItem bestHostLocked();
    // The address stage `stage` gives, or nullopt after moving on.
    std::optional<IpItem> stagedPick(int stage, bool cacheIpOn, const IpItem& cached);
    std::optional<IpItem> takeQueuedLocked();

    std::unique_ptr<PropWrapper<JsonDelegate>> m_tree;
    std::atomic<bool> m_loaded{false};
    std::array<std::atomic<int32_t>, kCachedCount> m_cache{};
    std::atomic<int32_t> m_disableCount{0};
    std::vector<std::string> m_disableList;  // guarded by m_disableLock
    mutable std::shared_mutex m_disableLock;
    std::atomic<uint32_t> m_retryMaxDelay{200};  // ms, at most kMaxRetryDelayMs
    std::mutex m_loadLock;
    mutable std::mutex m_configLock;

    // Guarded by m_configLock: the relocation entries and the staged selection.
    std::vector<IpItem> m_relocation;  // type 6, in pushed order
    uint32_t m_relocateCursor = 0;     // next entry BestHost hands out
    bool m_runOut = false;             // BestHost found no entry at the cursor
    int32_t m_stage = 0;               // 0..5, see getHostNameandPort
    std::deque<IpItem> m_queuedHosts;  // addCacheHost, taken first

    // Guarded by m_addressLock.
    mutable std::mutex m_addressLock;
    std::vector<int32_t> m_ports;  // "host.host_port", in order
    std::vector<IpItem> m_hostNames;
    std::vector<IpItem> m_hostNamesP1;
    std::vector<IpItem> m_staticHosts;
    IpItem m_lastHostName;                // what hostName() returned last
    mutable std::size_t m_portIndex = 0;  // rotation of hostPort()
    std::string m_apn;                    // name of the current network
    int32_t m_dnsTimeP1 = 0;              // ms, last p1 host-name resolution
    int32_t m_dnsTimeHost = 0;            // ms, last host-name resolution
    std::shared_ptr<KoDNS> m_resolver;    // replaced at every load
    std::shared_ptr<IpsPoll> m_pool;      // replaced at every load
    ResolverFactory m_resolverFactory;
    SecondsSource m_pickClock;

    std::atomic<bool> m_nat64{false};  // the network needs synthesised IPv6
};

}  // namespace kocore
