// The server address pool: merges the configuration's address sources in a
// fixed precedence (cached host, pushed list, second host, main host, static
// list) and lets IpSortHelper rank them by source and recent outcome.
// The static list survives clearAllCache because it comes from the
// configuration file, not from the network the client happens to be on.
#include "transport/IpsPoll.h"

#include "util/KoCoreLog.h"

#include <utility>

namespace kocore {
namespace {

void setSingle(std::vector<IpItem>& source, const IpItem& item) {
    source.clear();
    if (!item.ip.empty()) source.push_back(item);
}

}  // namespace

void IpsPoll::setServerIps(const std::vector<IpItem>& items) {
    m_serverIps = items;
}

void IpsPoll::setHardCodeIps(const std::vector<IpItem>& items) {
    m_hardCodeIps = items;
}

void IpsPoll::setDnsIPs(const IpItem& item) {
    setSingle(m_dnsIps, item);
}

void IpsPoll::setDnsP1Ips(const IpItem& item) {
    setSingle(m_dnsP1Ips, item);
}

void IpsPoll::setHighestIp(const IpItem& item) {
    m_highestIp = item;
    m_highestIp.type = IpItem::kCache;
}

void IpsPoll::updateRecord(const IpItem& item, bool ok) {
    m_sortHelper.update(item, ok);
}

void IpsPoll::clearServerIpsRecord(const std::vector<IpItem>& items) {
    m_sortHelper.clearServerRecord(items);
}

void IpsPoll::clearAllCache() {
    m_sortHelper.clear();
    m_serverIps.clear();
    m_dnsIps.clear();
    m_dnsP1Ips.clear();
    m_highestIp = IpItem();
}

void IpsPoll::getConnectIps(std::vector<IpItem>& out) {
    std::vector<IpItem> list;
    if (!m_highestIp.ip.empty() && !m_highestIp.ports.empty()) list.push_back(m_highestIp);
    for (const std::vector<IpItem>* source : {&m_serverIps, &m_dnsP1Ips, &m_dnsIps, &m_hardCodeIps}) {
        std::vector<IpItem> fresh;
        for (const IpItem& item : *source) {
            if (iputils::findIpItem(list, item) == list.end()) fresh.push_back(item);
        }
        list.insert(list.end(), fresh.begin(), fresh.end());
    }
    m_sortHelper.sort(list);
    PrintLogD("\nIpsPoll::getConnectIps: %zu candidate addresses", list.size());
    out.insert(out.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
}

}  // namespace kocore
