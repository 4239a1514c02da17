// ko::IStatisticManager: what other parts ask of the statistics manager. The
// statistics subsystem implements it; until it exists, tests hand in fakes.
//
// Thread affinity: implementations answer from any thread and never block long.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace ko {

class IStatisticManager {
public:
    virtual ~IStatisticManager() = default;

    // Records a common statistics event with its parameters.
    virtual void sendCommonEventLog(const std::string& event, const nlohmann::ordered_json& params) = 0;
    // Milliseconds the application has been running.
    virtual std::int64_t getAppRunTime() = 0;

    // Remembers the log id of the last login answer or state report.
    virtual void recordLastLoginLogId(std::int64_t logId) = 0;
    // Sends a login alarm of a stage ("login"), an optional check key, a detail text and a code.
    virtual void sendLoginAlarmLogByStage(const std::string& stage,
                                          const std::optional<std::string>& checkKey,
                                          const std::string& detail, std::int64_t ecode) = 0;
    // The core's login statistics after a login ("alarm_info" of its connection statistics).
    virtual void recordKocoreLoginInfo(const nlohmann::ordered_json& info) = 0;
    // The core's whole connection statistics, sent as an alarm.
    virtual void sendLoginKocoreAlarmLog(const nlohmann::ordered_json& info) = 0;
    // Uploads one statistics record of `kind`.
    virtual void sendStatisticLogByHttp(const std::string& kind, const nlohmann::ordered_json& body,
                                        bool useCache) = 0;
};

}  // namespace ko
