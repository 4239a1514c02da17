// Test helper: records every core log line while alive. Installs itself as
// the core's log callback with logging enabled at the most verbose level and
// restores "disabled, no callback" when destroyed.
#pragma once

#include "util/KoCoreLog.h"

#include <mutex>
#include <string>
#include <vector>

namespace kotest {

class CoreLogCapture : public kocore::ILogCallback {
public:
    CoreLogCapture() {
        kocore::InitKoCoreLogCallback(this);
        kocore::EnableKoCoreLog(1);
        kocore::kocoreChangeLogLevel(1);
        clear();
    }
    ~CoreLogCapture() override {
        kocore::EnableKoCoreLog(0);
        kocore::InitKoCoreLogCallback(nullptr);
    }

    void d(const char* text, int len) override { add(text, len); }
    void i(const char* text, int len) override { add(text, len); }
    void w(const char* text, int len) override { add(text, len); }
    void e(const char* text, int len) override { add(text, len); }

    std::vector<std::string> lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    void add(const char* text, int len) {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(text, static_cast<std::size_t>(len));
    }

    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace kotest
