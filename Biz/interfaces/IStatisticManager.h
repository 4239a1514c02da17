// ko::IStatisticManager: what the business layer asks of the statistics
// manager. StatisticManager implements it next to its BaseManager base; until
// it does, code that reaches it through the registry finds none and sends
// nothing, and tests hand in fakes. Operations are added here as their callers
// arrive.
//
// Thread affinity: implementations answer from any thread and return at once;
// the upload runs later on the statistics manager's own queue.
#pragma once

#include "Biz/interfaces/IEndpointDirectory.h"
#include "platform/Error.h"
#include "platform/http/HttpTypes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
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

    // One "business_report" record {"report_key": key, "param": param},
    // uploaded with the cache flag set; returns at once.
    virtual void sendBusinessLog(const std::string& reportKey, const nlohmann::ordered_json& param) = 0;

    // --- HTTP runner ---------------------------------------------------------
    // Counts a failed request that a system proxy or a hosts-file entry may have caused.
    virtual void tagHttpError(const Error& error) = 0;
    // Records one attempt of the HTTP runner: the endpoint it went through
    // (null: the URL as given), its error (empty when none), its response head
    // and {"is_final", "url", "retry_count", "cost_time" (ms)}.
    virtual void sendHttpRequestResult(const KoBMIpEndPoint* endpoint, const Error& error,
                                       const std::optional<http::URLResponse>& response,
                                       const nlohmann::ordered_json& userInfo) = 0;

    // ---- the server session manager's login timing and connection alarms
    // Marks a step of the login timing: 1 and 2 start one, 3 the core
    // answered, 4 the user environment is built, 5 login_ready answered.
    virtual void loginCostTimeWatch(std::int32_t step) = 0;
    // Starts a login timing of `kind` and records the start of `stage`.
    virtual void startLoginLog(std::int32_t kind, const std::string& stage) = 0;
    // Records the start or end of a stage while a login timing runs.
    virtual void recordLoginStage(const std::string& stage, bool isStart,
                                  const nlohmann::ordered_json& param) = 0;
    // Sends the alarm "login_offline" with the core's last connection log and its trace id.
    virtual void sendOfflineAlarmLog(const nlohmann::ordered_json& body, std::int64_t trace) = 0;
};

}  // namespace ko
