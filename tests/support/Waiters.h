// Waiting helpers for tests of threaded code: wait on a condition with a
// generous time-out instead of sleeping, so tests stay fast and never hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PlatformLog.h"

namespace kotest {

// Long enough for a loaded CI machine under a sanitizer; only hit when a test fails.
inline constexpr std::chrono::seconds kGenerousTimeout{30};

// A counter that threads bump and a test waits on.
class CountDown {
public:
    explicit CountDown(int count) : m_count(count) {}
    void arrive() {
        std::lock_guard lock(m_lock);
        if (--m_count <= 0) m_changed.notify_all();
    }
    bool waitFor(std::chrono::milliseconds timeout = kGenerousTimeout) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [this] { return m_count <= 0; });
    }
    bool isDone() {
        std::lock_guard lock(m_lock);
        return m_count <= 0;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_count;
};

// A gate that blocks callers of wait() until opened.
class Gate {
public:
    void open() {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait(std::chrono::milliseconds timeout = kGenerousTimeout) {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, timeout, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

// Collects platform log lines for the lifetime of the object.
class LogCapture {
public:
    // The recorded lines live in shared state that the sink holds, so a line
    // logged by a worker while the capture is being destroyed lands safely.
    LogCapture() : m_state(std::make_shared<State>()) {
        ko::PlatformLog::setSink([state = m_state](int level, std::string_view, std::string_view message) {
            {
                std::lock_guard lock(state->lock);
                state->lines.push_back({level, std::string(message)});
            }
            state->changed.notify_all();
        });
    }
    ~LogCapture() { ko::PlatformLog::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    struct Line {
        int level;
        std::string message;
    };
    std::vector<Line> lines() {
        std::lock_guard lock(m_state->lock);
        return m_state->lines;
    }
    int errorsContaining(const std::string& text) {
        std::lock_guard lock(m_state->lock);
        return countErrors(text);
    }
    // Waits until at least `count` error lines contain the text; false on time-out.
    bool waitForErrors(const std::string& text, int count = 1,
                       std::chrono::milliseconds timeout = kGenerousTimeout) {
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
