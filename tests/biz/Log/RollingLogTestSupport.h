// Helpers of the rolling log tests: files as byte strings, records as the log
// entry point frames them, and a folder of its own for each test.
#pragma once

#include "Biz/Log/RollingFileLogger.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace kotest {

inline std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A record as it lies in a file: the length bytes, then the payload.
inline std::string framed(std::string_view payload) {
    const auto length = ko::RollingFileLogger::encodeLength(static_cast<std::uint32_t>(payload.size()));
    return std::string(length.data(), length.size()) + std::string(payload);
}

inline void appendRecord(ko::RollingFileLogger& logger, std::string_view payload) {
    const auto length = ko::RollingFileLogger::encodeLength(static_cast<std::uint32_t>(payload.size()));
    logger.appendLogCache(payload, std::string_view(length.data(), length.size()));
}

// A fresh folder under the test data root, named after the running test.
inline std::filesystem::path freshTestDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir = dataRoot() / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace kotest
