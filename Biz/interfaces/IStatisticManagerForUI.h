// ko::IStatisticManagerForUI: what the user interface asks of the statistics manager.
// StatisticManager implements it next to its BaseManager base; until it does, the
// facade's accessor answers null. Operations are added here as the windows
// that use them arrive.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace ko {

class IStatisticManagerForUI {
public:
    virtual ~IStatisticManagerForUI() = default;

    // A "business_report" record {"report_key": key, "param": param}.
    virtual void sendBusinessLog(const std::string& key, const nlohmann::ordered_json& param) = 0;
    // One statistics record of operation `op` with `detail`, queued for upload.
    virtual void sendStatisticData(const std::string& op, const std::string& detail) = 0;
    // A "common_event" record {"event": event, "params": params}.
    virtual void sendCommonEventLog(const std::string& event, const nlohmann::ordered_json& params) = 0;
    // The start or end of a login stage (such as "show_main_view") while a
    // login is being measured; `params` may be null.
    virtual void recordLoginStage(const std::string& stage, bool isStart,
                                  const nlohmann::ordered_json& params) = 0;
    // Whole seconds since the application was launched.
    virtual std::int64_t getAppRunTime() = 0;
};

}  // namespace ko
