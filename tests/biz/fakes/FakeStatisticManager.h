// kotest::FakeStatisticManager: records every call of IStatisticManager.
#pragma once

#include "Biz/interfaces/IStatisticManager.h"

#include <mutex>
#include <string>
#include <vector>

namespace kotest {

class FakeStatisticManager : public ko::IStatisticManager {
public:
    struct Call {
        std::string name;  // the operation
        nlohmann::ordered_json args;
    };

    void sendCommonEventLog(const std::string& event, const nlohmann::ordered_json& params) override {
        record("sendCommonEventLog", {event, params});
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
    std::vector<Call> m_calls;
};

}  // namespace kotest
