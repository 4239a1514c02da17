// The network and system diagnosis helpers of MiscHelper: IPv4 checks, the
// hosts-file checks, memory figures from /proc/meminfo and small texts for
// statistics. File paths are arguments so tests read fixtures.
#include "Biz/Util/MiscHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/NSStringHelper.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <fstream>
#include <map>
#include <sstream>

namespace ko {
namespace {

std::optional<std::string> diagnosisReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> diagnosisLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string diagnosisWithoutSpaces(std::string_view text) {
    std::string out;
    for (const char c : text)
        if (c != ' ') out += c;
    return out;
}

// The text with every regular-expression metacharacter escaped.
std::string diagnosisRegexQuote(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

bool MiscHelper::isValidIpAddr(std::string_view text) {
    if (text.size() < 7 || text.size() > 15) return false;
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const auto dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (!NSStringHelper::isPureInt(part)) return false;
        long long value = 0;
        try {
            value = std::stoll(std::string(part));
        } catch (...) {
            return false;
        }
        if (value < 0 || value > 255) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts == 4;
}

std::string MiscHelper::getVisibleIpStr(std::uint32_t visibleIp) {
    if (visibleIp == 0) return {};
    return std::to_string(visibleIp & 0xFF) + "." + std::to_string((visibleIp >> 8) & 0xFF) + "." +
           std::to_string((visibleIp >> 16) & 0xFF) + "." + std::to_string(visibleIp >> 24);
}

bool MiscHelper::isContainUnusualHost(std::string_view line, const std::vector<std::string>& hosts) {
    const std::string compact = diagnosisWithoutSpaces(line);
    if (compact.empty() || compact.front() == '#') return false;
    for (const auto& host : hosts) {
        if (!host.empty() && compact.find(host) != std::string::npos) {
            KO_LOG(LogHelper::kError, "user have unusual host, " + compact);
            return true;
        }
    }
    return false;
}

bool MiscHelper::isHaveHost(const std::vector<std::string>& hosts, const std::filesystem::path& hostsFile) {
    const auto text = diagnosisReadFile(hostsFile);
    if (!text) return false;
    for (const auto& line : diagnosisLines(diagnosisWithoutSpaces(*text)))
        if (isContainUnusualHost(line, hosts)) return true;
    return false;
}

bool MiscHelper::checkHostsFileForURLString(const std::string& url, bool* isHosts,
                                            const std::filesystem::path& hostsFile) {
    const std::string host = hostOfLink(url);
    if (host.empty()) return false;
    const auto text = diagnosisReadFile(hostsFile);
    if (!text) return false;
    const std::string pattern =
        "^\\s*((([01]?\\d?\\d|2[0-4]\\d|25[0-5])\\.){3}([01]?\\d?\\d|2[0-4]\\d|25[0-5]))\\s+(" +
        diagnosisRegexQuote(host) + ")\\s*$";
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, status));
    if (U_FAILURE(status) || !compiled) return false;
    for (const auto& line : diagnosisLines(*text)) {
        if (line.empty()) continue;
        const icu::UnicodeString input = icu::UnicodeString::fromUTF8(line);
        status = U_ZERO_ERROR;
        const std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
        if (U_FAILURE(status) || !matcher || !matcher->matches(status) || U_FAILURE(status)) continue;
        std::string address;
        std::string name;
        matcher->group(1, status).toUTF8String(address);
        matcher->group(5, status).toUTF8String(name);
        KO_LOG(LogHelper::kInfo, "Host代理检查匹配:" + address + " " + name);
        if (isHosts) *isHosts = true;
        return true;
    }
    return false;
}

std::optional<MiscHelper::MemoryFigures> MiscHelper::memoryFigures(const std::filesystem::path& meminfo) {
    const auto text = diagnosisReadFile(meminfo);
    if (!text) return std::nullopt;
    std::map<std::string, std::uint64_t> kib;
    for (const auto& line : diagnosisLines(*text)) {
        std::istringstream in(line);
        std::string name;
        std::uint64_t value = 0;
        if (in >> name >> value && !name.empty() && name.back() == ':')
            kib[name.substr(0, name.size() - 1)] = value;
    }
    for (const char* needed : {"MemTotal", "MemFree", "MemAvailable", "Cached", "Buffers"})
        if (!kib.count(needed)) return std::nullopt;
    const std::uint64_t total = kib["MemTotal"] * 1024;
    if (total == 0) return std::nullopt;
    const std::uint64_t freeBytes = std::min(kib["MemFree"] * 1024, total);
    const std::uint64_t cached = std::min((kib["Cached"] + kib["Buffers"]) * 1024, total - freeBytes);
    const std::uint64_t available = std::min(kib["MemAvailable"] * 1024, total);
    MemoryFigures figures;
    figures.total = total;
    figures.cached = cached;
    figures.used = total - freeBytes - cached;
    figures.freeShown = freeBytes + cached;
    figures.pressure = static_cast<int>((total - available) * 100 / total);
    return figures;
}

void MiscHelper::printMemoryInfo(const std::filesystem::path& meminfo) {
    const auto figures = memoryFigures(meminfo);
    if (!figures) return;
    constexpr std::uint64_t kMiB = 1048576;
    KO_LOG(LogHelper::kInfo, "内存信息:\r\n总内存:" + std::to_string(figures->total / kMiB) +
                                 "MB\r\n已使用内存:" + std::to_string(figures->used / kMiB) +
                                 "MB\r\n空闲内存:" + std::to_string(figures->freeShown / kMiB) +
                                 "MB\r\n已缓存文件:" + std::to_string(figures->cached / kMiB) +
                                 "MB\r\n内存压力:" + std::to_string(figures->pressure) + "%");
}

std::string MiscHelper::getKoNDSInnerWorkStatusStr(int innerNetworkStatus) {
    if (innerNetworkStatus == 1) return "true";
    if (innerNetworkStatus == 2) return "false";
    return "unknown";
}

}  // namespace ko
