// Look-up and ordering of address records. A record's age is measured on the
// monotonic clock so that expiry (the 24-minute boundary) does not move when
// the wall clock or the time zone changes.
#include "transport/IpRecord.h"

#include "util/KoTick.h"

#include <algorithm>
#include <bit>

namespace kocore::iputils {

std::vector<IpItem>::const_iterator findIpItem(const std::vector<IpItem>& items, const IpItem& item) {
    return std::find_if(items.begin(), items.end(),
                        [&](const IpItem& candidate) { return candidate.sameAddress(item); });
}

std::vector<IpRecord>::iterator findIpRecord(std::vector<IpRecord>& records, const IpItem& item) {
    const int64_t now = koutils::monotonicTick();
    auto it = std::find_if(records.begin(), records.end(), [&](const IpRecord& record) {
        return record.item.sameAddress(item) && now - record.lastUpdate < kRecordLifetimeMs;
    });
    if (it != records.end()) {
        it->item.ports = item.ports;
        it->item.type = item.type;
    }
    return it;
}

bool compareBanItem(const IpRecord& a, const IpRecord& b) {
    // Addresses that worked more often lately are tried first.
    const int successesA = std::popcount(a.history);
    const int successesB = std::popcount(b.history);
    if (successesA != successesB) return successesA > successesB;
    if (a.lastFail != b.lastFail) return a.lastFail < b.lastFail;
    return a.lastSuccess > b.lastSuccess;
}

}  // namespace kocore::iputils
