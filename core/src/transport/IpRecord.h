// IpRecord: what the pool knows of one address's recent connects, and the
// iputils helpers that look items and records up and order records.
// Plain values and free functions; no state of their own.
//
// Thread affinity: none; plain data and free functions without state of their
// own.
#pragma once

#include "transport/IpItem.h"

#include <cstdint>
#include <vector>

namespace kocore {

// The last outcomes of one address. Times are koutils::monotonicTick()
// milliseconds, so a wall-clock jump neither revives nor expires a record.
struct IpRecord {
    // The address; its ports and type are refreshed from the current list
    // whenever the record is looked up.
    IpItem item;
    // The last 8 outcomes, newest in bit 0: 1 for a connect that worked.
    uint8_t history = 0;
    int64_t lastFail = 0;     // time of the last failure, 0 if none
    int64_t lastSuccess = 0;  // time of the last success, 0 if none
    int64_t lastUpdate = 0;   // time of the last outcome of any kind
};

namespace iputils {

// A record counts while its lastUpdate is less than this old (24 minutes).
constexpr int64_t kRecordLifetimeMs = 1440000;

// The first item with the same ip as `item`, or items.end().
std::vector<IpItem>::const_iterator findIpItem(const std::vector<IpItem>& items, const IpItem& item);

// The record of item's ip that still counts (see kRecordLifetimeMs), after
// copying item's ports and type into it; records.end() when there is none.
std::vector<IpRecord>::iterator findIpRecord(std::vector<IpRecord>& records, const IpItem& item);

// True when `a` is to be tried before `b`: more successes among the last 8
// outcomes first, then the earlier last failure, then the later last success.
bool compareBanItem(const IpRecord& a, const IpRecord& b);

}  // namespace iputils
}  // namespace kocore
