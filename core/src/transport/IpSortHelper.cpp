// Connect ordering of server addresses. Addresses are grouped by where they
// came from; an address with a record younger than 24 minutes (monotonic
// clock) is ranked by its outcomes instead. The tail mixes ranked addresses
// with shuffled host-name and static addresses so that clients spread over
// the servers. Randomness comes from a private generator, never from the
// process-wide rand(), so no other code's seeding or draws change the order.
#include "transport/IpSortHelper.h"

#include "util/KoTick.h"

#include <algorithm>
#include <random>
#include <unordered_set>
#include <utility>

namespace kocore {
namespace {

IpSortHelper::RandomSource defaultRandomSource() {
    const auto seed = static_cast<uint32_t>(static_cast<uint64_t>(koutils::getCurrentTick()) & 0xFFFFFFFFu);
    return [generator = std::mt19937(seed)](std::size_t bound) mutable {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(generator);
    };
}

}  // namespace

struct IpSortHelper::Groups {
    IpItem cached;  // type 0 when the list held no type-7 item
    std::vector<IpRecord> recorded;
    std::vector<IpItem> fixed;   // type 2
    std::vector<IpItem> gp;      // type 3
    std::vector<IpItem> gpb;     // type 4
    std::vector<IpItem> iplist;  // type 6
};

IpSortHelper::IpSortHelper() : m_random(defaultRandomSource()) {}

void IpSortHelper::setRandomSource(RandomSource source) {
    m_random = source ? std::move(source) : defaultRandomSource();
}

void IpSortHelper::update(const IpItem& item, bool ok) {
    const int64_t now = koutils::monotonicTick();
    bool found = false;
    for (IpRecord& record : m_records) {
        if (!record.item.sameAddress(item)) continue;
        found = true;
        record.history = static_cast<uint8_t>((record.history << 1) | (ok ? 1 : 0));
        (ok ? record.lastSuccess : record.lastFail) = now;
        record.lastUpdate = now;
    }
    if (found) return;
    IpRecord record;
    record.item = item;
    record.history = ok ? 1 : 0;
    (ok ? record.lastSuccess : record.lastFail) = now;
    record.lastUpdate = now;
    m_records.push_back(std::move(record));
}

IpSortHelper::Groups IpSortHelper::group(const std::vector<IpItem>& list) {
    Groups groups;
    std::unordered_set<std::string> seen;
    for (const IpItem& item : list) {
        if (!seen.insert(item.ip).second) continue;  // a later duplicate
        if (item.type == IpItem::kCache) {
            groups.cached = item;
            continue;
        }
        auto record = iputils::findIpRecord(m_records, item);
        if (record != m_records.end()) {
            groups.recorded.push_back(*record);
            continue;
        }
        switch (item.type) {
            case IpItem::kFixed:
                groups.fixed.push_back(item);
                break;
            case IpItem::kGp:
                groups.gp.push_back(item);
                break;
            case IpItem::kGpb:
                groups.gpb.push_back(item);
                break;
            case IpItem::kIpList:
                groups.iplist.push_back(item);
                break;
            default:
                break;  // no usable source and no record
        }
    }
    return groups;
}

void IpSortHelper::sort(std::vector<IpItem>& list) {
    Groups groups = group(list);
    std::stable_sort(groups.recorded.begin(), groups.recorded.end(), iputils::compareBanItem);

    std::vector<IpItem> ordered;
    ordered.reserve(list.size());
    if (groups.cached.type != IpItem::kNull) ordered.push_back(groups.cached);
    ordered.insert(ordered.end(), groups.iplist.begin(), groups.iplist.end());
    ordered.insert(ordered.end(), groups.gpb.begin(), groups.gpb.end());

    shuffle(groups.gp);
    shuffle(groups.fixed);
    std::vector<IpItem> pool = std::move(groups.fixed);  // taken from the back: gp first
    pool.insert(pool.end(), groups.gp.begin(), groups.gp.end());
    appendTail(groups.recorded, pool, ordered);
    list = std::move(ordered);
}

void IpSortHelper::shuffle(std::vector<IpItem>& items) {
    for (std::size_t i = items.size(); i >= 2; --i) {
        const std::size_t j = m_random(i);
        std::swap(items[i - 1], items[j < i ? j : i - 1]);
    }
}

// Each step takes the best remaining recorded address with probability
// |recorded| / (|recorded| + |pool|), else the last item of the pool.
void IpSortHelper::appendTail(std::vector<IpRecord>& recorded, std::vector<IpItem>& pool,
                              std::vector<IpItem>& out) {
    std::size_t next = 0;  // first recorded address not yet taken
    while (next < recorded.size() || !pool.empty()) {
        const std::size_t left = recorded.size() - next;
        const bool takeRecorded = pool.empty() || (left > 0 && m_random(left + pool.size()) < left);
        if (takeRecorded) {
            out.push_back(recorded[next++].item);
        } else {
            out.push_back(std::move(pool.back()));
            pool.pop_back();
        }
    }
}

void IpSortHelper::clearServerRecord(const std::vector<IpItem>& items) {
    std::erase_if(m_records, [&](const IpRecord& record) {
        return iputils::findIpItem(items, record.item) != items.end();
    });
}

void IpSortHelper::clear() {
    m_records.clear();
}

}  // namespace kocore
