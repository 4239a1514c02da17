// kotest::FakeStatisticManager: records every call of IStatisticManager, with
// a run time the test sets. Safe from any thread; waitForEvents() waits for
// common events sent from other threads.
#pragma once

#include "Biz/interfaces/IStatisticManager.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kotest {

class FakeStatisticManager : public ko::IStatisticManager {
public:
    // One common event (sendCommonEventLog).
    struct Event {
        std::string name;
        nlohmann::ordered_json params;
    };
    // One call of any operation, with its arguments in order.
    struct Call {
        std::string name;  // the operation
        nlohmann::ordered_json args;
    };

    void sendCommonEventLog(const std::string& event, const nlohmann::ordered_json& params) override {
        {
            std::lock_guard lock(m_lock);
            m_events.push_back({event, params});
            m_calls.push_back({"sendCommonEventLog", {event, params}});
        }
        m_changed.notify_all();
    }
    std::int64_t getAppRunTime() override { return appRunTime; }
    void recordLastLoginLogId(std::int64_t logId) override { record("recordLastLoginLogId", {logId}); }
    void sendLoginAlarmLogByStage(const std::string& stage, const std::optional<std::string>& checkKey,
                                  const std::string& detail, std::int64_t ecode) override {
        record(
            "sendLoginAlarmLogByStage",
            {stage, checkKey ? nlohmann::ordered_json(*checkKey) : nlohmann::ordered_json(), detail, ecode});
    }
    void recordKocoreLoginInfo(const nlohmann::ordered_json& info) override {
        record("recordKocoreLoginInfo", {info});
    }
    void sendLoginKocoreAlarmLog(const nlohmann::ordered_json& info) override {
        record("sendLoginKocoreAlarmLog", {info});
    }
    void sendStatisticLogByHttp(const std::string& kind, const nlohmann::ordered_json& body,
                                bool useCache) override {
        record("sendStatisticLogByHttp", {kind, body, useCache});
    }
    void sendBusinessLog(const std::string& reportKey, const nlohmann::ordered_json& param) override {
        record("sendBusinessLog", {reportKey, param});
    }

    // --- HTTP runner: recorded as calls.
    void tagHttpError(const ko::Error& error) override { record("tagHttpError", {error.domain, error.code}); }
    void sendHttpRequestResult(const ko::KoBMIpEndPoint* endpoint, const ko::Error& error,
                               const std::optional<ko::http::URLResponse>& response,
                               const nlohmann::ordered_json& userInfo) override {
        record("sendHttpRequestResult",
               {endpoint ? nlohmann::ordered_json(endpoint->identify) : nlohmann::ordered_json(), error.code,
                response ? response->statusCode : 0, userInfo});
    }

    void loginCostTimeWatch(std::int32_t step) override { record("loginCostTimeWatch", {step}); }
    void startLoginLog(std::int32_t kind, const std::string& stage) override {
        record("startLoginLog", {kind, stage});
    }
    void recordLoginStage(const std::string& stage, bool isStart,
                          const nlohmann::ordered_json& param) override {
        record("recordLoginStage", {stage, isStart, param});
    }
    void sendOfflineAlarmLog(const nlohmann::ordered_json& body, std::int64_t trace) override {
        record("sendOfflineAlarmLog", {body, trace});
    }

    // The common events named `name` (all when empty).
    std::vector<Event> events(const std::string& name = {}) const {
        std::lock_guard lock(m_lock);
        std::vector<Event> out;
        for (const auto& event : m_events)
            if (name.empty() || event.name == name) out.push_back(event);
        return out;
    }
    bool waitForEvents(const std::string& name, std::size_t count,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& event : m_events) n += event.name == name;
            return n >= count;
        });
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    std::vector<Call> callsOf(const std::string& name) const {
        std::vector<Call> out;
        for (const auto& call : calls())
            if (call.name == name) out.push_back(call);
        return out;
    }

    std::int64_t appRunTime = 0;

private:
    void record(std::string name, nlohmann::ordered_json args) {
        std::lock_guard lock(m_lock);
        m_calls.push_back({std::move(name), std::move(args)});
    }

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Event> m_events;
    std::vector<Call> m_calls;
};

}  // namespace kotest
