// Waiting helpers for tests of threaded code: wait on a condition with a
// generous time-out instead of sleeping, so tests stay fast and never hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/LogCapture.h"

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
}  // namespace kotest
