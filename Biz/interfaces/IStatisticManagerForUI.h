// ko::IStatisticManagerForUI: what the user interface asks of the statistics manager.
// StatisticManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace ko {

class IStatisticManagerForUI {
public:
    virtual ~IStatisticManagerForUI() = default;

    // A "business_report" record {"report_key": key, "param": param}.
    virtual void sendBusinessLog(const std::string& key, const nlohmann::ordered_json& param) = 0;
};

}  // namespace ko
