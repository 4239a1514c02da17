// Records what reaches ko::PlatformLog while it lives, at every level, and
// restores the standard-error sink afterwards.
#pragma once

#include "platform/PlatformLog.h"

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

    LogCapture() {
        ko::PlatformLog::setMinimumLevel(ko::PlatformLog::kDebug);
        ko::PlatformLog::setSink([this](int level, std::string_view tag, std::string_view message) {
            std::lock_guard lock(m_lock);
            m_lines.push_back({level, std::string(tag), std::string(message)});
        });
    }
    ~LogCapture() {
        ko::PlatformLog::setSink({});
        ko::PlatformLog::setMinimumLevel(ko::PlatformLog::kInfo);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines() const {
        std::lock_guard lock(m_lock);
        return m_lines;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Line> m_lines;
};

}  // namespace kotest
