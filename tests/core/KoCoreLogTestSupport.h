// Helpers shared by the tests of the core's logger, log file and reader: a
// recording log sink, a fixed clock and access to the log files of a folder.
#pragma once

#include "KoCoreCallbacks.h"
#include "support/TestEnvironment.h"
#include "util/KoCoreLogFile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace kotest {

// Records every call of the core's log callback as it arrived: the operation letter,
// the text and the length argument (the shared RecordingLogCallback keeps texts only).
class LogCallRecorder : public kocore::ILogCallback {
public:
    struct Call {
        char level;
        std::string text;
        int length;
    };

    void d(const char* text, int len) override { add('d', text, len); }
    void i(const char* text, int len) override { add('i', text, len); }
    void w(const char* text, int len) override { add('w', text, len); }
    void e(const char* text, int len) override { add('e', text, len); }

    std::vector<Call> calls() const {
        std::lock_guard lock(m_lock);
        return m_calls;
    }

private:
    void add(char level, const char* text, int len) {
        std::lock_guard lock(m_lock);
        m_calls.push_back({level, std::string(text, static_cast<std::size_t>(len)), len});
    }

    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
};

// 2019-01-02 03:04:05.678 UTC; tests that print local times set TZ=UTC.
inline std::chrono::system_clock::time_point fixedTime() {
    std::tm t{};
    t.tm_year = 2019 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    return std::chrono::system_clock::from_time_t(timegm(&t)) + std::chrono::milliseconds(678);
}

inline std::chrono::system_clock::time_point fixedClock() {
    return fixedTime();
}

// Makes local time UTC and freezes the logger's clock at fixedTime().
inline void useFixedUtcClock() {
    setenv("TZ", "UTC", 1);
    tzset();
    kocore::SetKoCoreLogClock(&fixedClock);
}

// A fresh folder for log files under the test's data root.
inline std::filesystem::path freshLogDir(const std::string& name) {
    const std::filesystem::path dir = dataRoot() / name;
    std::filesystem::create_directories(dir);
    return dir;
}

// The kocore_*.log files of dir in name order (the order they were opened).
inline std::vector<std::filesystem::path> logFilesIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("kocore_", 0) == 0) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The hexadecimal texts of the records of a log file, parsed without the reader.
inline std::vector<std::string> recordsOf(const std::string& bytes) {
    std::vector<std::string> records;
    std::size_t offset = 0;
    while (offset + 4 <= bytes.size()) {
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= std::uint32_t(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
        offset += 4;
        records.push_back(bytes.substr(offset, length));
        offset += length;
    }
    return records;
}

}  // namespace kotest
