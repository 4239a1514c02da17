// A statistics manager that records the events it is handed, with a run time
// the test sets. Safe from any thread; waitForEvents() waits for events sent
// from other threads.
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
    struct Event {
        std::string name;
        nlohmann::ordered_json params;
    };

    void sendCommonEventLog(const std::string& event, const nlohmann::ordered_json& params) override {
        {
            std::lock_guard lock(m_lock);
            m_events.push_back({event, params});
        }
        m_changed.notify_all();
    }
    std::int64_t getAppRunTime() override { return appRunTime; }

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

    std::int64_t appRunTime = 0;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Event> m_events;
};

}  // namespace kotest
