// The launch's version record. os-release is read as KEY=value lines with
// optional quotes; the attributes are read straight from the file system.
#include "UI/logic/AppVersionCheck.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/Environment.h"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>
#include <vector>

namespace ko {
namespace {

namespace fs = std::filesystem;

std::string unquoteOsReleaseValue(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return value;
}

std::string printableAttributeValue(const std::vector<char>& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            text += escaped;
        }
    }
    return text;
}

}  // namespace

std::string AppVersionCheck::osDescription(const fs::path& osRelease) {
    std::ifstream in(osRelease);
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals == std::string::npos || line.starts_with('#')) continue;
        values[line.substr(0, equals)] = unquoteOsReleaseValue(line.substr(equals + 1));
    }
    if (!values["PRETTY_NAME"].empty()) return values["PRETTY_NAME"];
    std::string name = values["NAME"];
    if (!values["VERSION_ID"].empty()) name += (name.empty() ? "" : " ") + values["VERSION_ID"];
    return name.empty() ? "unknown" : name;
}

fs::path AppVersionCheck::executablePath() {
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : path;
}

std::string AppVersionCheck::describeExtendedAttributes(const fs::path& file) {
    const auto size = ::listxattr(file.c_str(), nullptr, 0);
    if (size < 0) return std::strerror(errno);
    std::vector<char> names(static_cast<std::size_t>(size));
    const auto listed = size == 0 ? 0 : ::listxattr(file.c_str(), names.data(), names.size());
    if (listed < 0) return std::strerror(errno);
    std::string text;
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        if (name.empty()) continue;
        const auto valueSize = ::getxattr(file.c_str(), name.c_str(), nullptr, 0);
        std::vector<char> value(valueSize > 0 ? static_cast<std::size_t>(valueSize) : 0);
        const auto read =
            valueSize > 0 ? ::getxattr(file.c_str(), name.c_str(), value.data(), value.size()) : 0;
        if (!text.empty()) text += "\n";
        if (valueSize < 0 || read < 0) {
            text += name + ": " + std::strerror(errno);
            continue;
        }
        value.resize(static_cast<std::size_t>(read));
        text += name + ": " + printableAttributeValue(value);
    }
    return text;
}

void AppVersionCheck::checkOSVersionAndKoVersion(const fs::path& osRelease, const fs::path& executable) {
    KO_LOG(LogHelper::kInfo, "启动信息 OS:" + osDescription(osRelease) + " Version:" +
                                 Environment::versionNameInServerFormat() + " PATH:" + executable.string());
    KO_LOG(LogHelper::kInfo, "应用xattr:" + describeExtendedAttributes(executable));
}

}  // namespace ko
