// KoCoreConfig: the IM core's configuration singleton.
//
// Thread affinity: none; any thread may call any member. `load` is meant for
// the application's thread, the cached getters for the relay and connection
// threads, where they cost two atomic reads and no lock once a load has
// finished.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace kocore {

class JsonDelegate;
template <class Delegate>
class PropWrapper;

// Keeps the core's JSON configuration as a property tree, caches the
// switches and intervals the per-packet paths read, and answers named
// settings. Missing or unreadable settings answer their defaults.
//
// Locks, always taken in this order: the load lock (whole `load`, and a
// cached getter while no load has finished), the config lock
// (`set_retrylogin_interval`), the tree wrapper's mutex (every tree access).
// The disable list has a reader-writer lock of its own, never held while
// another is taken.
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

    // Address sources, filled in when the server address lists land.
    void loadhostport() {}
    void loadhostname() {}
    void loadhostnamep1() {}
    void loadhostnamestatic() {}
    void resetResolverAndPool() {}

    std::unique_ptr<PropWrapper<JsonDelegate>> m_tree;
    std::atomic<bool> m_loaded{false};
    std::array<std::atomic<int32_t>, kCachedCount> m_cache{};
    std::atomic<int32_t> m_disableCount{0};
    std::vector<std::string> m_disableList;  // guarded by m_disableLock
    mutable std::shared_mutex m_disableLock;
    std::atomic<uint32_t> m_retryMaxDelay{200};  // ms, at most kMaxRetryDelayMs
    std::mutex m_loadLock;
    std::mutex m_configLock;
};

}  // namespace kocore
