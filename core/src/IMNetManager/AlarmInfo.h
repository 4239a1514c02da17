// AlarmInfo: the attempt list of one connect, one entry per server address
// tried, and its JSON text. Plain values; copy them between threads freely.
//
// Thread affinity: none; plain data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kocore {

// One address of an attempt.
struct Detail {
    std::string type;           // getTypeChange(kind)
    std::string ip;             // the address as the pool gave it
    int32_t retry = 0;          // position in this attempt's list, 0 first
    std::vector<int32_t> port;  // the ports tried, or the one that answered
    uint64_t dnstime = 0;       // ms the name of a kind 3 or 4 address took
    std::string emsg;           // the outcome
};

struct AlarmInfo {
    std::string stage;
    Detail detail;
    int32_t ecode = 0;
};

// The attempt list, in the order the addresses were tried.
struct Body {
    std::vector<AlarmInfo> alarms;

    // {"alarm_info": [{"stage", "ecode", "detail": {"type", "ip", "retry",
    // "dnstime", "emsg", "port": [...]}}, ...]} as indented JSON with every
    // value a string; "" for an empty list.
    std::string serializeToString() const;
};

// The report name of an address kind: "NULL", "debug", "fixed", "gp", "gpb",
// "iplist", "cache"; "" (and one log line) for any other kind.
std::string getTypeChange(int kind);

}  // namespace kocore
