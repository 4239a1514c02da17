// Reading the small text files the loopback server is given (accounts, keys).
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace ko::imserver {

// The whole file; empty when it is not a regular file or cannot be read.
inline std::optional<std::string> readTextFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    if (!in.is_open() || in.bad()) return std::nullopt;
    return text.str();
}

}  // namespace ko::imserver
