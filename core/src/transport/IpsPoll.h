// IpsPoll: the server address pool. Holds the address sources the
// configuration fills and hands out the ordered list for each connect.
//
// Thread affinity: none and no lock; the owner serialises every call.
#pragma once

#include "transport/IpItem.h"
#include "transport/IpSortHelper.h"

#include <vector>

namespace kocore {

// The candidate server addresses and their recent outcomes.
//
// Thread affinity: none and no lock; the owner (the configuration, on the
// socket thread) serialises every call.
class IpsPoll {
public:
    // Replace the pushed list (type 6) / the static list (type 2).
    void setServerIps(const std::vector<IpItem>& items);
    void setHardCodeIps(const std::vector<IpItem>& items);
    // Empty the main-host (type 3) / second-host (type 4) source, then keep
    // `item` when its ip is not empty.
    void setDnsIPs(const IpItem& item);
    void setDnsP1Ips(const IpItem& item);
    // The cached host: a copy of `item` with type 7. An empty item clears it.
    void setHighestIp(const IpItem& item);

    // Records one connect outcome for item's ip.
    void updateRecord(const IpItem& item, bool ok);
    // Forgets the records of the given addresses.
    void clearServerIpsRecord(const std::vector<IpItem>& items);
    // Forgets every record, the pushed list, both resolved addresses and the
    // cached host; the static list stays.
    void clearAllCache();

    // Appends the ordered candidate list to `out`: the cached host (when it
    // has an ip and a port), then the pushed list, the second host, the main
    // host and the static list, the first occurrence of each ip kept, put in
    // connect order by IpSortHelper::sort. Items already in `out` are left
    // alone and take no part.
    void getConnectIps(std::vector<IpItem>& out);

    // Replaces the random source of the ordering (tests).
    void setRandomSource(IpSortHelper::RandomSource source) {
        m_sortHelper.setRandomSource(std::move(source));
    }
    const IpSortHelper& sortHelper() const { return m_sortHelper; }

private:
    std::vector<IpItem> m_serverIps;
    std::vector<IpItem> m_hardCodeIps;
    std::vector<IpItem> m_dnsIps;    // at most one item
    std::vector<IpItem> m_dnsP1Ips;  // at most one item
    IpItem m_highestIp;              // type 7 once set
    IpSortHelper m_sortHelper;
};

}  // namespace kocore
