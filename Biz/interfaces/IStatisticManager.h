// ko::IStatisticManager: what the business layer asks of the statistics
// manager. StatisticManager implements it next to its BaseManager base; until
// it does, code that reaches it through the registry finds none and sends
// nothing. Operations are added here as their callers arrive.
//
// Thread affinity: implementations answer from any thread and return at once;
// the upload runs later on the statistics manager's own queue.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace ko {

class IStatisticManager {
public:
    virtual ~IStatisticManager() = default;

    // Sends the event {"event": event, "params": params} as a "common_event"
    // record (params left out when null), without header and offline cache.
    virtual void sendCommonEventLog(const std::string& event, const nlohmann::ordered_json& params) = 0;
    // Whole seconds since the application started.
    virtual std::int64_t getAppRunTime() = 0;
};

}  // namespace ko
