// Readers of the machine's fact files. The files are small text files the
// kernel or the distribution writes; each reader takes the first line or the
// first matching "key: value" / KEY=value line and ignores the rest, so a new
// field in a newer kernel changes nothing. Reads are capped at 1 MiB, which no
// genuine fact file reaches, so a strange file cannot exhaust memory.
#include "Biz/Util/SystemFacts.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

namespace ko {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxFactFile = 1 << 20;

std::optional<std::string> readSmallFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char chunk[8192];
    while (text.size() < kMaxFactFile && in.read(chunk, sizeof chunk).gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (text.size() > kMaxFactFile) text.resize(kMaxFactFile);
    return text;
}

std::string trim(std::string_view text) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && blank(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && blank(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string firstLine(const fs::path& file) {
    auto text = readSmallFile(file);
    if (!text) return {};
    auto all = lines(*text);
    return all.empty() ? std::string() : trim(all.front());
}

// The value of the first "key<sep>value" line whose trimmed key equals key.
std::optional<std::string> fieldOf(std::string_view text, std::string_view key, char separator) {
    for (std::string_view line : lines(text)) {
        std::size_t at = line.find(separator);
        if (at == std::string_view::npos) continue;
        if (trim(line.substr(0, at)) == key) return trim(line.substr(at + 1));
    }
    return std::nullopt;
}

// os-release values may be quoted with " or ' and use backslash escapes.
std::string unquoteOsReleaseValue(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        std::string out;
        for (std::size_t i = 1; i + 1 < value.size(); ++i) {
            if (value[i] == '\\' && i + 2 < value.size()) ++i;
            out.push_back(value[i]);
        }
        return out;
    }
    return value;
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Firmware fields that vendors leave at a placeholder instead of a value.
bool isPlaceholder(const std::string& value) {
    static const char* const kPlaceholders[] = {"to be filled by o.e.m.",
                                                "default string",
                                                "system serial number",
                                                "not specified",
                                                "none",
                                                "0",
                                                "123456789"};
    std::string lower = value;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::any_of(std::begin(kPlaceholders), std::end(kPlaceholders),
                       [&](const char* p) { return lower == p; });
}

bool isSafeParameterName(const std::string& name) {
    if (name.empty() || name.front() == '.' || name.back() == '.') return false;
    char previous = 0;
    for (unsigned char c : name) {
        bool ok = std::isalnum(c) || c == '_' || c == '-' || c == '.';
        if (!ok || (c == '.' && previous == '.')) return false;
        previous = static_cast<char>(c);
    }
    return true;
}

}  // namespace

SystemFacts::SystemFacts(fs::path root) : m_root(std::move(root)) {}

fs::path SystemFacts::at(const char* relative) const {
    return m_root / relative;
}

std::string SystemFacts::cpuName() const {
    auto text = readSmallFile(at("proc/cpuinfo"));
    if (!text) return {};
    return fieldOf(*text, "model name", ':').value_or(std::string());
}

std::uint64_t SystemFacts::memorySize() const {
    auto text = readSmallFile(at("proc/meminfo"));
    if (!text) return 0;
    auto value = fieldOf(*text, "MemTotal", ':');  // "16314248 kB"
    if (!value) return 0;
    try {
        return static_cast<std::uint64_t>(std::stoull(*value)) * 1024u;
    } catch (const std::exception&) {
        return 0;
    }
}

std::int64_t SystemFacts::diskSize() const {
    struct statvfs info {};
    if (::statvfs(m_root.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_blocks) * static_cast<std::int64_t>(info.f_frsize);
}

std::optional<std::string> SystemFacts::fileSystemType() const {
    auto text = readSmallFile(at("proc/self/mounts"));
    if (!text) return std::nullopt;
    std::optional<std::string> type;
    for (std::string_view line : lines(*text)) {
        // device mount-point type options dump pass
        std::vector<std::string> fields;
        std::size_t start = 0;
        while (fields.size() < 3) {
            std::size_t end = line.find(' ', start);
            fields.emplace_back(line.substr(start, end == std::string_view::npos ? end : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
        if (fields.size() == 3 && fields[1] == "/" && !fields[2].empty()) type = fields[2];
    }
    return type;
}

std::int64_t SystemFacts::residentMemory() const {
    auto text = readSmallFile(at("proc/self/statm"));  // "size resident shared ..." in pages
    if (!text) return -1;
    unsigned long long size = 0, resident = 0;
    if (std::sscanf(text->c_str(), "%llu %llu", &size, &resident) != 2) return -1;
    long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0) return -1;
    return static_cast<std::int64_t>(resident) * page;
}

std::string SystemFacts::hardwareModel() const {
    return firstLine(at("sys/class/dmi/id/product_name"));
}

std::string SystemFacts::hardwareUuid() const {
    std::string uuid = firstLine(at("sys/class/dmi/id/product_uuid"));
    if (!uuid.empty()) return upper(uuid);
    std::string id = firstLine(at("etc/machine-id"));
    if (id.size() != 32 || !isHex(id)) return {};
    id = upper(id);
    return id.substr(0, 8) + "-" + id.substr(8, 4) + "-" + id.substr(12, 4) + "-" + id.substr(16, 4) + "-" +
           id.substr(20);
}

std::string SystemFacts::serialNumber() const {
    std::string serial = firstLine(at("sys/class/dmi/id/product_serial"));
    return isPlaceholder(serial) ? std::string() : serial;
}

SystemFacts::OsRelease SystemFacts::osRelease() const {
    auto text = readSmallFile(at("etc/os-release"));
    if (!text) text = readSmallFile(at("usr/lib/os-release"));
    OsRelease release;
    if (!text) return release;
    release.versionId = unquoteOsReleaseValue(fieldOf(*text, "VERSION_ID", '=').value_or(std::string()));
    release.prettyName = unquoteOsReleaseValue(fieldOf(*text, "PRETTY_NAME", '=').value_or(std::string()));
    return release;
}

std::optional<std::string> SystemFacts::kernelParameter(const std::string& name) const {
    if (!isSafeParameterName(name)) return std::nullopt;
    std::string relative = name;
    std::replace(relative.begin(), relative.end(), '.', '/');
    auto text = readSmallFile(at("proc/sys") / relative);
    if (!text) return std::nullopt;
    while (!text->empty() && text->back() == '\n') text->pop_back();
    if (text->empty()) return std::nullopt;
    return text;
}

std::optional<SystemFacts::DisplaySize> SystemFacts::displaySize() const {
    std::error_code ec;
    std::vector<fs::path> connectors;
    for (const auto& entry : fs::directory_iterator(at("sys/class/drm"), ec))
        connectors.push_back(entry.path());
    std::sort(connectors.begin(), connectors.end());  // card0-eDP-1 before card0-HDMI-A-1
    for (const auto& connector : connectors) {
        if (firstLine(connector / "status") != "connected") continue;
        std::string mode = firstLine(connector / "modes");  // "1920x1080", preferred first
        unsigned long width = 0, height = 0;
        if (std::sscanf(mode.c_str(), "%lux%lu", &width, &height) == 2 && width > 0 && height > 0) {
            return DisplaySize{width, height};
        }
    }
    return std::nullopt;
}

}  // namespace ko
