// IpItem: one server address the core may connect to: the address text, the
// ports to try in order, where it came from, and whether the pushed list
// forced it first. A plain value, copied freely between threads.
//
// Thread affinity: none; a value type.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kocore {

struct IpItem {
    // Where an address came from; the socket link logs the names in kindName().
    enum Kind : int {
        kNull = 0,     // "NULL": dropped from ordered lists
        kDebug = 1,    // "debug": dropped
        kFixed = 2,    // "fixed": static addresses of the configuration
        kGp = 3,       // "gp": resolution of the main host name
        kGpb = 4,      // "gpb": resolution of the second host name
        kUnused5 = 5,  // no name: dropped
        kIpList = 6,   // "iplist": the address list the server pushed
        kCache = 7,    // "cache": the last host that worked
    };

    std::string ip;
    std::vector<int> ports;
    int type = kNull;
    bool force = false;

    IpItem() = default;
    IpItem(std::string ip, std::vector<int> ports, int type)
        : ip(std::move(ip)), ports(std::move(ports)), type(type) {}

    // Two items are the same address when their ip texts are equal.
    bool sameAddress(const IpItem& other) const { return ip == other.ip; }

    // The log name of a kind ("" for kinds without one).
    static const char* kindName(int type) {
        switch (type) {
            case kNull:
                return "NULL";
            case kDebug:
                return "debug";
            case kFixed:
                return "fixed";
            case kGp:
                return "gp";
            case kGpb:
                return "gpb";
            case kIpList:
                return "iplist";
            case kCache:
                return "cache";
            default:
                return "";
        }
    }
};

}  // namespace kocore
