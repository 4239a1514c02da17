// The core's configuration: one JSON text kept as a property tree, with the
// per-packet switches cached in atomics so the send and receive paths never
// touch the tree or its lock once a load has finished.
//
// While no load has finished (before the first, or during one) a cached
// getter re-reads its key and stores it. That happens under the load lock, so
// a reader cannot store a value read from the tree a running load is about to
// replace after the load has stored the new one. `loaded` is published with
// release order after the caches, so a reader that sees it set sees them too.
// The disable list is replaced under a reader-writer lock while the
// per-packet lookups read it.
#include "transport/KoCoreConfig.h"

#include "transport/PropWrapper.h"
#include "util/KoCoreLog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kocore {
namespace {

struct CachedSetting {
    const char* path;
    int dflt;
};

// Indexed by KoCoreConfig::Cached.
constexpr CachedSetting kCachedSettings[] = {
    {"debug.enablepb", 0},
    {"debug.fastlogin", 1},
    {"host.cacheip", 0},
    {"debug.checkxml2pb", 0},
    {"debug.printsendxml", 0},
    {"debug.printsendpbstring", 0},
    {"debug.printreceivedpbstring", 0},
    {"keep_alive.default_interval", 0},
    {"keep_alive.min_interval", 0},
    {"keep_alive.default_echo_interval", 0},
};

constexpr const char* kDisablePbList = "debug.disable_pb_list";
constexpr const char* kRetryInterval = "retry_login.interval";

void toLowerAscii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

}  // namespace

KoCoreConfig* KoCoreConfig::instance() {
    static KoCoreConfig config;
    return &config;
}

KoCoreConfig::KoCoreConfig() : m_tree(std::make_unique<PropWrapper<JsonDelegate>>()) {
    static_assert(std::size(kCachedSettings) == kCachedCount);
}

KoCoreConfig::~KoCoreConfig() = default;

bool KoCoreConfig::load(const std::string& text) {
    std::lock_guard lock(m_loadLock);
    m_loaded.store(false, std::memory_order_relaxed);
    const bool parsed = m_tree->loadStream(text);
    checkDisablePbListLocked();
    loadMainParameterLocked();
    m_loaded.store(true, std::memory_order_release);
    return parsed;
}

std::string KoCoreConfig::getString(const std::string& path, const std::string& dflt) const {
    return m_tree->get(path, dflt);
}

int KoCoreConfig::getInteger(const std::string& path, int dflt) const {
    return m_tree->get(path, dflt);
}

bool KoCoreConfig::setString(const std::string& path, const std::string& value) {
    return m_tree->set(path, value);
}

bool KoCoreConfig::setInteger(const std::string& path, int value) {
    return m_tree->set(path, value);
}

int KoCoreConfig::arrayCount(const std::string& path) const {
    return m_tree->arrayCount(path);
}

std::string KoCoreConfig::arrayItem(const std::string& path, int index) const {
    return m_tree->arrayItem(path, index);
}

int KoCoreConfig::cached(Cached which) {
    if (m_loaded.load(std::memory_order_acquire)) return m_cache[which].load(std::memory_order_relaxed);
    std::lock_guard lock(m_loadLock);
    return cachedLocked(which);
}

int KoCoreConfig::cachedLocked(Cached which) {
    if (m_loaded.load(std::memory_order_relaxed)) return m_cache[which].load(std::memory_order_relaxed);
    const int value = m_tree->get(kCachedSettings[which].path, kCachedSettings[which].dflt);
    m_cache[which].store(value, std::memory_order_relaxed);
    return value;
}

int KoCoreConfig::isEnablePB() {
    return cached(kEnablePb);
}
int KoCoreConfig::isEnableFastLogin() {
    return cached(kFastLogin);
}
int KoCoreConfig::isEnableCacheIp() {
    return cached(kCacheIp);
}
int KoCoreConfig::isCheckXml2Pb() {
    return cached(kCheckXml2Pb);
}
int KoCoreConfig::isPrintSendXml() {
    return cached(kPrintSendXml);
}
int KoCoreConfig::isPrintSendPBString() {
    return cached(kPrintSendPbString);
}
int KoCoreConfig::isPrintReceivedPBString() {
    return cached(kPrintReceivedPbString);
}
int KoCoreConfig::defaultInterval() {
    return cached(kDefaultInterval);
}
int KoCoreConfig::miniInterval() {
    return cached(kMinInterval);
}
int KoCoreConfig::echoInterval() {
    return cached(kEchoInterval);
}

int KoCoreConfig::isDisablePb(std::string& key) {
    if (m_disableCount.load(std::memory_order_relaxed) == 0) return 0;
    toLowerAscii(key);
    std::shared_lock lock(m_disableLock);
    return std::find(m_disableList.begin(), m_disableList.end(), key) != m_disableList.end() ? 1 : 0;
}

int KoCoreConfig::isHaveDisablePbList() {
    return m_disableCount.load(std::memory_order_relaxed);
}

int KoCoreConfig::reloginInterval(int index) const {
    // One locked read: a load between counting and reading could otherwise
    // turn a missing entry into a wait of 0.
    const auto entry = m_tree->findArrayItem(kRetryInterval, index);
    return entry ? std::atoi(entry->c_str()) : kRetryIntervalPastEnd;
}

bool KoCoreConfig::set_retrylogin_interval(const char* text, unsigned maxDelayMs) {
    std::lock_guard lock(m_configLock);
    if (!text || !*text) {
        PrintLogI("\nfailed!!!, jsoncfg is NULL!!! (KoCoreConfig::set_retrylogin_interval)");
        return false;
    }
    std::string array;
    if (!std::strchr(text, '[')) array.push_back('[');
    array.append(text);
    if (array.find(']') == std::string::npos) array.push_back(']');
    if (!m_tree->put_child(kRetryInterval, array.c_str())) {
        PrintLogI("\nfailed!!! (KoCoreConfig::set_retrylogin_interval) , jsoncfg is: %s", array.c_str());
        return false;
    }
    const unsigned stored = std::min(maxDelayMs, kMaxRetryDelayMs);
    m_retryMaxDelay.store(stored, std::memory_order_relaxed);
    PrintLogI("\nOK! (KoCoreConfig::set_retrylogin_interval) , max_delay_ms = %u, jsoncfg is: %s", stored,
              array.c_str());
    return true;
}

void KoCoreConfig::dumpSelf() {
    PrintLogI("\nConfig ");
}

void KoCoreConfig::CheckLogLevel() {}

void KoCoreConfig::CheckDisablePbList() {
    std::lock_guard lock(m_loadLock);
    checkDisablePbListLocked();
}

void KoCoreConfig::initdisablepblist() {
    std::lock_guard lock(m_loadLock);
    initDisablePbListLocked();
}

void KoCoreConfig::loadmainparameter() {
    std::lock_guard lock(m_loadLock);
    loadMainParameterLocked();
}

void KoCoreConfig::checkDisablePbListLocked() {
    m_disableCount.store(m_tree->arrayCount(kDisablePbList), std::memory_order_relaxed);
}

void KoCoreConfig::initDisablePbListLocked() {
    const int count = m_disableCount.load(std::memory_order_relaxed);
    std::vector<std::string> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) entries.push_back(m_tree->arrayItem(kDisablePbList, i));
    std::unique_lock lock(m_disableLock);
    m_disableList.swap(entries);
}

void KoCoreConfig::loadMainParameterLocked() {
    for (const Cached which : {kEnablePb, kFastLogin, kCacheIp, kCheckXml2Pb, kPrintSendXml,
                               kPrintSendPbString, kPrintReceivedPbString})
        cachedLocked(which);
    initDisablePbListLocked();
    loadhostport();
    loadhostname();
    loadhostnamep1();
    loadhostnamestatic();
    for (const Cached which : {kDefaultInterval, kMinInterval, kEchoInterval}) cachedLocked(which);
    resetResolverAndPool();
}

}  // namespace kocore
