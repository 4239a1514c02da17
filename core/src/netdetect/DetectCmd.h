// DetectCmd: a network-detection command, parsed from the application's JSON
// text, with its items (DetectItem) and targets (DetectAddr). Plain values.
//
// Thread affinity: none; plain data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kocore {

// The two kinds of check; an item's "busi_type" is compared exactly.
extern const std::string DETECT_BUSI_TYPE_PING;     // "ping"
extern const std::string DETECT_BUSI_TYPE_CONNECT;  // "connect"

struct DetectAddr {
    std::string ip;              // host name or dotted IPv4 address ("ip")
    std::vector<int32_t> ports;  // TCP ports of a "connect" item ("ports")
};

struct DetectItem {
    std::string traceId;            // "trace_id", copied to the result
    std::string busiType;           // "busi_type": "ping" or "connect"
    std::vector<DetectAddr> addrs;  // "addrs"
    int32_t queryCount = 0;         // "querycount": echo requests of a "ping"
    int32_t timeout = 0;            // "timeout": limit of each check, ms
};

struct DetectCmd {
    std::vector<DetectItem> items;  // one per child of the JSON root, in order

    // Fills the items from the text. False when the text is empty, is not
    // well-formed JSON, or holds a port that is not a whole number; the items
    // are then left empty. True also when the root has no children.
    bool parseJson(const std::string& text);
};

}  // namespace kocore
