// DetectCmdResult: the outcome of one detection command, with one
// DetectResult per command item and one DetectItemResult per check; written
// as the JSON text the application's net-detect callback receives. Plain values.
//
// Thread affinity: none; plain data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kocore {

// A check fills only the fields of its kind; the others keep these values.
struct DetectItemResult {
    std::string host;         // the target as the command gave it
    std::string ip;           // "ping": the address pinged; empty otherwise
    int32_t pkgSent = 0;      // "ping": echo requests sent
    int32_t pkgReceived = 0;  // "ping": replies with a usable round-trip time
    double min = 0;           // "ping": round-trip times, ms
    double max = 0;
    double avg = 0;
    int32_t port = 0;      // "connect": the port tried
    bool success = false;  // "connect": the connection was established
    int32_t timeUsed = 0;  // "connect": wall-clock time of the check, ms
};

struct DetectResult {
    std::string traceId;
    std::string busiType;
    std::vector<DetectItemResult> items;
};

struct DetectCmdResult {
    static constexpr int32_t kRun = 0;
    static constexpr int32_t kMalformed = 1;  // not parsed, or no item

    int32_t errCode = kRun;
    std::vector<DetectResult> results;

    // The pretty-printed JSON text (every leaf a string, an empty list as
    // ""); the empty string when it cannot be built.
    std::string toJson() const;
};

}  // namespace kocore
