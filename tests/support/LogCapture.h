// kotest::LogCapture: records what reaches ko::PlatformLog while it lives, at
// every level, through its sink and its tap (so the application logger's
// messages too), and restores the standard-error sink, no tap and the default
// level afterwards. The recorded lines live in shared state that the sink holds, so
// a line logged by a worker thread while the capture is destroyed lands safely.
#pragma once

#include "platform/PlatformLog.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kotest {

class LogCapture {
public:
    struct Line {
        int level;
        std::string tag;
        std::string message;
    };

    LogCapture() : m_state(std::make_shared<State>()) {
        ko::PlatformLog::setMinimumLevel(ko::PlatformLog::kDebug);
        auto record = [state = m_state](int level, std::string_view tag, std::string_view message) {
            {
                std::lock_guard lock(state->lock);
                state->lines.push_back({level, std::string(tag), std::string(message)});
            }
            state->changed.notify_all();
        };
        ko::PlatformLog::setSink(record);
        ko::PlatformLog::setTap(record);
    }
    ~LogCapture() {
        ko::PlatformLog::setTap({});
        ko::PlatformLog::setSink({});
        ko::PlatformLog::setMinimumLevel(ko::PlatformLog::kInfo);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(m_state->lock);
        return m_state->lines;
    }
    int errorsContaining(const std::string& text) const {
        std::lock_guard lock(m_state->lock);
        return countErrors(text);
    }
    // Waits until at least `count` error lines contain the text; false on time-out.
    bool waitForErrors(const std::string& text, int count = 1,
                       std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
        std::unique_lock lock(m_state->lock);
        return m_state->changed.wait_for(lock, timeout, [&] { return countErrors(text) >= count; });
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<Line> lines;
    };
    // With the state's lock held.
    int countErrors(const std::string& text) const {
        int n = 0;
        for (const auto& line : m_state->lines)
            if (line.level == ko::PlatformLog::kError && line.message.find(text) != std::string::npos) ++n;
        return n;
    }

    std::shared_ptr<State> m_state;
};

}  // namespace kotest
