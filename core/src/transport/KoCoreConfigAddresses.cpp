// The address half of KoCoreConfig: the candidate server addresses of each
// connect. Sources, in the order the pool ranks them: the cached host of the
// last good connection (type 7), the relocation entries the server pushed
// (type 6, forced ones ahead of everything), the resolved p1 host name (4),
// the resolved host name (3) and the static addresses (2). Every address
// handed out passes the NAT64 rewrite, so one switch of the network's NAT64
// need changes every source at once.
//
// The relocation text comes from the server: it is bounded and checked
// whole before it replaces anything, so a malformed push leaves the previous
// list working. Name resolution may block for up to kDnsWaitMs per name; it
// runs with no lock held, so the dispatcher's network events and a
// configuration load never wait behind it. Elapsed times use the monotonic
// clock; the random picks are seeded with the wall clock's second, which is
// their contract (one pick per second).
#include "records/DataCenter.h"
#include "transport/IpsPoll.h"
#include "transport/KoCoreConfig.h"
#include "transport/KoDNS.h"
#include "transport/PropWrapper.h"
#include "transport/Util.h"
#include "util/KoCoreLog.h"
#include "util/KoTick.h"

#include <cstdlib>
#include <ctime>
#include <utility>

namespace kocore {
namespace {

constexpr const char* kHostPort = "host.host_port";
constexpr const char* kHostName = "host.host_name";
constexpr const char* kHostNameP1 = "host.host_name_p1";
constexpr const char* kHostNameStatic = "host.host_name_static";
constexpr const char* kRelocation = "host.addrs";

DataCenter& dataCenter() {
    return *DataCenter::instance();
}

bool isUsable(const IpItem& item) {
    return !item.ip.empty() && !item.ports.empty();
}

}  // namespace

// ---- Loading ----

void KoCoreConfig::loadhostport() {
    std::vector<int32_t> ports;
    const int count = m_tree->arrayCount(kHostPort);
    for (int i = 0; i < count; ++i) ports.push_back(std::atoi(m_tree->arrayItem(kHostPort, i).c_str()));
    std::lock_guard lock(m_addressLock);
    m_ports = std::move(ports);
}

std::vector<IpItem> KoCoreConfig::loadHostList(const char* path, int type) {
    std::vector<int> ports;
    {
        std::lock_guard lock(m_addressLock);
        ports.assign(m_ports.begin(), m_ports.end());
    }
    std::vector<IpItem> items;
    const int count = m_tree->arrayCount(path);
    for (int i = 0; i < count; ++i) items.emplace_back(m_tree->arrayItem(path, i), ports, type);
    return items;
}

void KoCoreConfig::loadhostname() {
    auto items = loadHostList(kHostName, IpItem::kGp);
    std::lock_guard lock(m_addressLock);
    m_hostNames = std::move(items);
}

void KoCoreConfig::loadhostnamep1() {
    auto items = loadHostList(kHostNameP1, IpItem::kGpb);
    std::lock_guard lock(m_addressLock);
    m_hostNamesP1 = std::move(items);
}

void KoCoreConfig::loadhostnamestatic() {
    auto items = loadHostList(kHostNameStatic, IpItem::kFixed);
    std::lock_guard lock(m_addressLock);
    m_staticHosts = std::move(items);
}

void KoCoreConfig::resetResolverAndPool() {
    {
        std::lock_guard lock(m_configLock);
        m_queuedHosts.clear();
    }
    std::shared_ptr<KoDNS> old;
    ResolverFactory factory;
    {
        std::lock_guard lock(m_addressLock);
        old = m_resolver;
        factory = m_resolverFactory;
    }
    // deInit may wait for the resolver's thread: no address lock held.
    if (old) old->deInit();
    std::shared_ptr<KoDNS> fresh = factory ? factory() : std::make_shared<KoDNS>();
    if (fresh && fresh->init() != 0) PrintLogE("\nKoCoreConfig: the resolver did not start");
    std::lock_guard lock(m_addressLock);
    m_resolver = std::move(fresh);
    m_pool = std::make_shared<IpsPoll>();
}

void KoCoreConfig::setResolverFactory(ResolverFactory factory) {
    std::lock_guard lock(m_addressLock);
    m_resolverFactory = std::move(factory);
}

void KoCoreConfig::setPickClock(SecondsSource source) {
    std::lock_guard lock(m_addressLock);
    m_pickClock = std::move(source);
}

// ---- Rewrite and picks ----

bool KoCoreConfig::isAddressV4(std::string text) const {
    return Util::isAddressV4(text);
}

bool KoCoreConfig::isAddressV6(std::string text) const {
    return Util::isAddressV6(text);
}

IpItem KoCoreConfig::ipAddressChange(IpItem item) const {
    const bool nat64 = m_nat64.load(std::memory_order_relaxed);
    if (Util::isAddressV4(item.ip)) {
        if (nat64) item.ip = kNat64Prefix + item.ip;
        return item;
    }
    if (nat64) return item;
    const std::string prefix = kNat64Prefix;
    if (item.ip.size() > prefix.size() && item.ip.compare(0, prefix.size(), prefix) == 0) {
        // Only a dotted IPv4 tail is ours to restore; any other address under
        // the prefix is IPv6 and unusable without NAT64.
        std::string tail = item.ip.substr(prefix.size());
        item.ip = Util::isAddressV4(tail) ? std::move(tail) : std::string();
        return item;
    }
    if (Util::isAddressV6(item.ip)) item.ip.clear();
    return item;
}

std::size_t KoCoreConfig::drawIndex(std::size_t count) const {
    // One step of the rand48 generator (as srand48 + lrand48), reseeded from
    // the current second at every draw.
    constexpr uint64_t kMask48 = (uint64_t{1} << 48) - 1;
    const int64_t seconds = m_pickClock ? m_pickClock() : static_cast<int64_t>(std::time(nullptr));
    const uint64_t state = ((static_cast<uint64_t>(static_cast<uint32_t>(seconds)) << 16) | 0x330E) & kMask48;
    const uint64_t next = (0x5DEECE66DULL * state + 0xB) & kMask48;
    return static_cast<std::size_t>((next >> 17) % count);
}

IpItem KoCoreConfig::pickFrom(const std::vector<IpItem>& items, std::size_t index) {
    return index < items.size() ? items[index] : IpItem();
}

IpItem KoCoreConfig::hostName() {
    std::lock_guard lock(m_addressLock);
    const std::size_t count = m_hostNames.size();
    if (count < 2) return pickFrom(m_hostNames, 0);
    IpItem pick;
    for (int draw = 0; draw < 4; ++draw) {
        pick = m_hostNames[drawIndex(count)];
        if (pick.ip != m_lastHostName.ip) break;
    }
    m_lastHostName = pick;
    return pick;
}

IpItem KoCoreConfig::hostName_p1() {
    std::lock_guard lock(m_addressLock);
    const std::size_t count = m_hostNamesP1.size();
    return pickFrom(m_hostNamesP1, count < 2 ? 0 : drawIndex(count));
}

IpItem KoCoreConfig::hostName_static() {
    std::lock_guard lock(m_addressLock);
    const std::size_t count = m_staticHosts.size();
    return pickFrom(m_staticHosts, count < 2 ? 0 : drawIndex(count));
}

IpItem KoCoreConfig::hostName(int index) const {
    std::lock_guard lock(m_addressLock);
    return index < 0 ? IpItem() : pickFrom(m_hostNames, static_cast<std::size_t>(index));
}

int KoCoreConfig::hostPort() const {
    std::lock_guard lock(m_addressLock);
    if (m_ports.empty()) return kDefaultPort;
    const std::size_t index = m_portIndex % m_ports.size();
    m_portIndex = (index + 1) % m_ports.size();
    return m_ports[index];
}

// ---- Cached host and network facts ----

IpItem KoCoreConfig::getCacheHostName() {
    IpItem item(dataCenter().cacheHostName(), {dataCenter().cachePort()}, IpItem::kCache);
    item = ipAddressChange(std::move(item));
    if (item.ip.empty()) dataCenter().setCacheHostName(std::string());
    return item;
}

bool KoCoreConfig::isCacheIpOK() {
    return dataCenter().isCacheHost();
}

int KoCoreConfig::clearIpCache() {
    dataCenter().setCacheHostName(std::string());
    dataCenter().setCachePort(DataCenter::kNoCachePort);
    std::lock_guard lock(m_addressLock);
    if (!m_pool) return 0;
    m_pool->setHighestIp(IpItem());
    return 1;
}

void KoCoreConfig::addCacheHost(IpItem& item) {
    std::lock_guard lock(m_configLock);
    m_queuedHosts.push_back(item);
}

void KoCoreConfig::setIPV6Enable(bool on) {
    std::lock_guard lock(m_addressLock);
    m_dnsTimeP1 = 0;
    m_dnsTimeHost = 0;
    if (on != m_nat64.load(std::memory_order_relaxed) && m_pool) m_pool->clearAllCache();
    m_nat64.store(on, std::memory_order_relaxed);
}

void KoCoreConfig::setApn(std::string apn) {
    std::lock_guard lock(m_addressLock);
    if (apn != m_apn) dataCenter().setCacheHostName(std::string());
    m_apn = std::move(apn);
}

void KoCoreConfig::updateIpStatus(std::string ip, bool ok) {
    std::lock_guard lock(m_addressLock);
    if (m_pool) m_pool->updateRecord(IpItem(std::move(ip), {}, IpItem::kNull), ok);
}

int KoCoreConfig::dnsTime(int kind) const {
    std::lock_guard lock(m_addressLock);
    if (kind == IpItem::kGpb) return m_dnsTimeP1;
    if (kind == IpItem::kGp) return m_dnsTimeHost;
    return 0;
}

// ---- Candidate list ----

bool KoCoreConfig::getIpItems(std::vector<IpItem>& out) {
    std::shared_ptr<IpsPoll> pool;
    std::shared_ptr<KoDNS> resolver;
    std::string apn;
    {
        std::lock_guard lock(m_addressLock);
        if (!m_pool) return false;
        pool = m_pool;
        resolver = m_resolver;
        apn = m_apn;
    }
    const IpItem cached = getCacheHostName();
    const bool cacheHeld = dataCenter().isCacheHost();
    std::vector<IpItem> relocation;
    {
        std::lock_guard lock(m_configLock);
        relocation = m_relocation;
    }
    std::vector<IpItem> forced;
    std::vector<IpItem> servers;
    for (const IpItem& entry : relocation) {
        IpItem item = ipAddressChange(entry);
        if (isUsable(item)) (item.force ? forced : servers).push_back(std::move(item));
    }
    {
        std::lock_guard lock(m_addressLock);
        // A forgotten cached host (expired, network changed) leaves the pool
        // too, or the pool would keep offering it first.
        pool->setHighestIp(cacheHeld && isUsable(cached) ? cached : IpItem());
        if (!servers.empty()) pool->setServerIps(servers);
    }
    if (resolver) {
        resolveIntoPool(hostName_p1(), IpItem::kGpb, resolver, pool, apn);
        resolveIntoPool(hostName(), IpItem::kGp, resolver, pool, apn);
    }
    feedStaticHosts(pool);
    std::vector<IpItem> ordered;
    {
        std::lock_guard lock(m_addressLock);
        pool->getConnectIps(ordered);
    }
    out = std::move(forced);
    out.insert(out.end(), std::make_move_iterator(ordered.begin()), std::make_move_iterator(ordered.end()));
    return true;
}

void KoCoreConfig::resolveIntoPool(IpItem item, int kind, const std::shared_ptr<KoDNS>& resolver,
                                   const std::shared_ptr<IpsPoll>& pool, const std::string& apn) {
    const bool p1 = kind == IpItem::kGpb;
    if (p1)
        PrintLogI("host name p1 is called:%s", item.ip.c_str());
    else
        PrintLogI("host name is called :%s", item.ip.c_str());
    int elapsed = 0;
    // No configured name: nothing to resolve, and no reason to wait.
    if (!item.ip.empty()) {
        const int64_t start = koutils::monotonicTick();
        item.ip = resolver->getIp(apn, item.ip, kind, kDnsWaitMs);
        elapsed = static_cast<int>(koutils::monotonicTick() - start);
        item = ipAddressChange(std::move(item));
    }
    item.type = kind;
    if (p1)
        PrintLogI("end name p1 is called:%s,%d", item.ip.c_str(), elapsed);
    else
        PrintLogI("host name is called:%s,%d", item.ip.c_str(), elapsed);
    std::lock_guard lock(m_addressLock);
    (p1 ? m_dnsTimeP1 : m_dnsTimeHost) = elapsed;
    if (!isUsable(item)) return;
    if (p1)
        pool->setDnsP1Ips(item);
    else
        pool->setDnsIPs(item);
}

void KoCoreConfig::feedStaticHosts(const std::shared_ptr<IpsPoll>& pool) {
    std::vector<IpItem> hosts;
    {
        std::lock_guard lock(m_addressLock);
        hosts = m_staticHosts;
    }
    std::vector<IpItem> retained;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        PrintLogD("index:%d,size:%d", static_cast<int>(i), static_cast<int>(hosts[i].ports.size()));
        IpItem item = ipAddressChange(hosts[i]);
        item.type = IpItem::kFixed;
        if (isUsable(item)) retained.push_back(std::move(item));
    }
    if (retained.empty()) return;
    PrintLogD("hard ip is set in itemstochange:%d", retained.front().ports.front());
    std::lock_guard lock(m_addressLock);
    pool->setHardCodeIps(retained);
}

// ---- Relocation entries ----

std::vector<IpItem> KoCoreConfig::getRelocateIpList() {
    return m_tree->get_ips(kRelocation);
}

int KoCoreConfig::saveRelocateCfg(const char* jsonText) {
    std::lock_guard lock(m_configLock);
    if (!jsonText || !*jsonText) {
        PrintLogI("\nKoCoreConfig::saveRelocateCfg is Reset!!!, cfg_stream is NULL");
        {
            std::lock_guard addressLock(m_addressLock);
            if (!m_relocation.empty() && m_pool) m_pool->clearServerIpsRecord(m_relocation);
        }
        m_relocation.clear();
        return 0;
    }
    const std::string text(jsonText);
    if (text.size() > kMaxRelocateTextBytes) {
        PrintLogW("\nKoCoreConfig::saveRelocateCfg refused: %zu bytes, at most %zu; previous list kept",
                  text.size(), kMaxRelocateTextBytes);
        return 0;
    }
    // Checked whole in a tree of its own, so a refused text touches nothing.
    PropWrapper<JsonDelegate> staged;
    std::optional<std::vector<IpItem>> fresh;
    if (staged.put_child(kRelocation, text.c_str())) fresh = staged.findIps(kRelocation);
    if (!fresh || !m_tree->put_child(kRelocation, text.c_str())) {
        PrintLogW("\nKoCoreConfig::saveRelocateCfg refused a malformed list; previous list kept");
        return 0;
    }
    const std::vector<IpItem> old = std::exchange(m_relocation, std::move(*fresh));
    if (m_relocation.empty()) return 0;
    PrintLogI("\nKoCoreConfig::saveRelocateCfg is Reset!!!, cfg_stream is: %s", text.c_str());
    if (m_relocation.size() != old.size() || m_relocation.front().ip != old.front().ip) {
        m_relocateCursor = 0;
        dataCenter().setCacheHostName(std::string());
        std::lock_guard addressLock(m_addressLock);
        if (m_pool && !old.empty()) m_pool->clearServerIpsRecord(old);
    }
    return 0;
}

bool KoCoreConfig::need_relocate_ip(std::string ip) {
    std::lock_guard lock(m_configLock);
    return m_relocation.empty() || m_relocation.front().ip != ip;
}

void KoCoreConfig::skip_currentip() {
    std::lock_guard lock(m_configLock);
    if (m_stage == 0) ++m_relocateCursor;
}

// ---- Staged selection ----
//
// One address per call; a stage with nothing to give moves on in the same
// call, a stage that gives an address stays for the next call.
//
//   stage | gives
//   ------+------------------------------------------------------------
//     0   | cached host, else a queued host, else the relocation entry at
//         | the cursor (BestHost); run out -> 1
//     1   | cached host while "host.cacheip" is on and its retries last
//         | (one retry used per call; none left -> 2); then -> 2
//     2   | cached host; else -> 3, giving the login's backup address once
//     3   | cached host, queued host, a p1 host name; else -> 4
//     4   | cached host, queued host, a host name; else -> 5
//     5   | cached host, queued host, a static host; else -> 0 and ""

IpItem KoCoreConfig::BestHost() {
    std::lock_guard lock(m_configLock);
    return bestHostLocked();
}

IpItem KoCoreConfig::bestHostLocked() {
    if (m_relocateCursor < m_relocation.size()) {
        m_runOut = false;
        return m_relocation[m_relocateCursor];
    }
    m_runOut = true;
    if (m_stage == 0) m_stage = 1;
    return IpItem();
}

bool KoCoreConfig::host_runout() const {
    std::lock_guard lock(m_configLock);
    return m_runOut;
}

std::optional<IpItem> KoCoreConfig::takeQueuedLocked() {
    if (m_queuedHosts.empty()) return std::nullopt;
    IpItem out = ipAddressChange(std::move(m_queuedHosts.front()));
    m_queuedHosts.pop_front();
    return out;
}

IpItem KoCoreConfig::getHostNameandPort() {
    // Read before the config lock: a cached getter may take the load lock.
    const bool cacheIpOn = isEnableCacheIp() != 0;
    std::lock_guard lock(m_configLock);
    const IpItem cached = getCacheHostName();
    // Every pass either gives an address or moves to a later stage, and
    // stage 5 always gives one, so the walk ends within one round.
    for (;;) {
        if (std::optional<IpItem> out = stagedPick(m_stage, cacheIpOn, cached)) return *out;
    }
}

std::optional<IpItem> KoCoreConfig::stagedPick(int stage, bool cacheIpOn, const IpItem& cached) {
    DataCenter& dc = dataCenter();
    if (stage == 1) {
        if (cacheIpOn && dc.isCacheHost() && dc.retryCacheTimes() > 0) {
            dc.retryCacheTimesCountDown();
            if (dc.retryCacheTimes() == 0) m_stage = 2;
            if (dc.isCacheHost()) return cached;
        }
        m_stage = 2;
        return std::nullopt;
    }
    if (dc.isCacheHost()) return cached;
    if (stage == 2) {
        m_stage = 3;
        const std::string backup = DataCenter::loginReq().read([](const LoginREQ& r) { return r.backup_ip; });
        if (backup.empty()) return std::nullopt;
        return ipAddressChange(IpItem(backup, {hostPort()}, IpItem::kNull));
    }
    if (std::optional<IpItem> queued = takeQueuedLocked()) return queued;
    if (stage == 0) {
        const IpItem best = bestHostLocked();  // run out moves to stage 1
        if (m_runOut) return std::nullopt;
        return ipAddressChange(best);
    }
    const IpItem pick = stage == 3 ? hostName_p1() : stage == 4 ? hostName() : hostName_static();
    if (!pick.ip.empty()) return ipAddressChange(pick);
    if (stage < 5) {
        m_stage = stage + 1;
        return std::nullopt;
    }
    m_stage = 0;
    return IpItem();
}

}  // namespace kocore
