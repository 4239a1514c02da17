// The network and system diagnosis helpers of MiscHelper: IPv4 checks, the
// hosts-file checks, memory figures from /proc/meminfo and small texts for
// statistics. File paths are arguments so tests read fixtures.
#include "Biz/Util/MiscHelper.h"

#include "Biz/Http/HttpHelper.h"
#include "Biz/Http/HttpSessionManager.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/NSStringHelper.h"
#include "Biz/interfaces/IEndpointDirectory.h"
#include "Biz/interfaces/IKoBMUser.h"
#include "Biz/interfaces/IKoServerManager.h"
#include "platform/Deployment.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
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

std::string MiscHelper::getVisibleIpStr(const std::shared_ptr<IKoBMUser>& currentUser) {
    return currentUser ? getVisibleIpStr(currentUser->visible_ip()) : std::string();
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

std::string MiscHelper::getKoNDSInnerWorkStatusStr(const IKoServerManager* serverManager) {
    return getKoNDSInnerWorkStatusStr(serverManager ? serverManager->getInnerNetworkStatus() : 0);
}

namespace {

// "host:port" of a proxy variable ("http://user@host:port/" and bare "host:port"
// alike); nothing when it names no host.
std::optional<std::pair<std::string, long long>> diagnosisProxyAddress(std::string text) {
    if (const auto scheme = text.find("://"); scheme != std::string::npos) text = text.substr(scheme + 3);
    text = text.substr(0, text.find('/'));
    if (const auto at = text.rfind('@'); at != std::string::npos) text = text.substr(at + 1);
    if (text.empty()) return std::nullopt;
    long long port = 80;
    const auto colon = text.rfind(':');
    if (colon != std::string::npos && text.find(']', colon) == std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || !NSStringHelper::isPureInt(digits)) return std::nullopt;
        try {
            port = std::stoll(digits);
        } catch (...) {
            return std::nullopt;
        }
        text = text.substr(0, colon);
    }
    if (text.empty() || port <= 0 || port > 65535) return std::nullopt;
    return std::pair{text, port};
}

std::optional<std::string> diagnosisEnv(const MiscHelper::EnvReader& env, const char* lower,
                                        const char* upper) {
    for (const char* name : {lower, upper}) {
        std::optional<std::string> value;
        if (env) {
            value = env(name);
        } else if (const char* raw = std::getenv(name)) {
            value = std::string(raw);
        }
        if (value && !value->empty()) return value;
    }
    return std::nullopt;
}

std::string diagnosisSettingHost(const char* setting, IEndpointDirectory* endpoints) {
    const std::string url = Deployment::instance().string(setting).value_or("");
    if (url.empty()) return {};
    return MiscHelper::hostOfLink(endpoints ? endpoints->targetURLForDomain(url, true) : url);
}

}  // namespace

std::string MiscHelper::resolveIpByHost(const std::string& host) {
    if (host.empty()) return host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        KO_LOG(LogHelper::kError, "无法从当前Host获取IP地址:" + host);
        return host;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(found);
    if (!ok) {
        KO_LOG(LogHelper::kError, "无法从当前Host获取IP地址:" + host);
        return host;
    }
    return text;
}

MiscHelper::Json MiscHelper::getSystemProxySettings(const EnvReader& env,
                                                    const std::string& applicationProxy) {
    Json settings = Json::object();
    const auto put = [&settings](const char* enable, const char* hostKey, const char* portKey,
                                 const std::optional<std::string>& value) {
        if (!value) return;
        const auto address = diagnosisProxyAddress(*value);
        if (!address) return;
        settings[enable] = 1;
        settings[hostKey] = address->first;
        settings[portKey] = address->second;
    };
    const std::optional<std::string> application =
        applicationProxy.empty() ? std::nullopt : std::optional(applicationProxy);
    put("HTTPEnable", "HTTPProxy", "HTTPPort",
        application ? application : diagnosisEnv(env, "http_proxy", "HTTP_PROXY"));
    put("HTTPSEnable", "HTTPSProxy", "HTTPSPort",
        application ? application : diagnosisEnv(env, "https_proxy", "HTTPS_PROXY"));
    if (!settings.empty()) {
        Json exceptions = Json::array();
        if (const auto noProxy = diagnosisEnv(env, "no_proxy", "NO_PROXY")) {
            std::istringstream in(*noProxy);
            for (std::string item; std::getline(in, item, ',');) {
                item = diagnosisWithoutSpaces(item);
                if (!item.empty()) exceptions.push_back(item);
            }
        }
        settings["ExceptionsList"] = exceptions;
    }
    return settings;
}

std::string MiscHelper::getSystemProxyInfo(const Json& settings) {
    return settings.dump(4);
}

std::string MiscHelper::getSystemProxyInfo() {
    return getSystemProxyInfo(getSystemProxySettings());
}

bool MiscHelper::isHaveProxy(const Json& settings) {
    if (!settings.is_object() || settings.empty()) return false;
    for (const char* key : {"HTTPEnable", "HTTPSEnable"}) {
        const auto it = settings.find(key);
        if (it != settings.end() && ((it->is_boolean() && it->get<bool>()) || (it->is_number() && *it != 0)))
            return true;
    }
    return false;
}

bool MiscHelper::isHaveProxy() {
    return isHaveProxy(getSystemProxySettings());
}

std::vector<std::string> MiscHelper::allUnusualHost(IEndpointDirectory* endpoints) {
    return {diagnosisSettingHost("biz.im_web_server", endpoints),
            diagnosisSettingHost("biz.web_portal", endpoints),
            Deployment::instance().string("biz.passport_host").value_or("")};
}

std::string MiscHelper::systemProxyForURL(const std::string& url, const Json& proxySettings) {
    const std::string host = hostOfLink(url);
    if (host.empty()) return {};
    const bool https = url.rfind("https:", 0) == 0;
    if (!proxySettings.is_object() || proxySettings.value(https ? "HTTPSEnable" : "HTTPEnable", 0) == 0)
        return {};
    for (const auto& item : proxySettings.value("ExceptionsList", Json::array())) {
        if (!item.is_string()) continue;
        std::string suffix = item.get<std::string>();
        if (suffix == "*") return {};
        if (!suffix.empty() && suffix.front() == '.') suffix.erase(0, 1);
        if (host == suffix || (host.size() > suffix.size() &&
                               host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                               host[host.size() - suffix.size() - 1] == '.'))
            return {};
    }
    const std::string proxyHost = proxySettings.value(https ? "HTTPSProxy" : "HTTPProxy", std::string());
    const long long port = proxySettings.value(https ? "HTTPSPort" : "HTTPPort", 0LL);
    if (proxyHost.empty() || port <= 0) return {};
    return proxyHost + ":" + std::to_string(port);
}

bool MiscHelper::checkHttpProxyForURLString(const std::string& url, bool* isHosts, const Json& proxySettings,
                                            const std::filesystem::path& hostsFile) {
    if (url.empty()) return false;
    if (checkHostsFileForURLString(url, isHosts, hostsFile)) return true;
    const std::string proxy = systemProxyForURL(url, proxySettings);
    if (proxy.empty()) return false;
    KO_LOG(LogHelper::kInfo, "网络代理检查:URL=" + url + " Proxy=" + proxy + " Type=" +
                                 (url.rfind("https:", 0) == 0 ? "kCFProxyTypeHTTPS" : "kCFProxyTypeHTTP"));
    if (isHosts) *isHosts = false;
    return true;
}

std::string MiscHelper::getSystemHostStr(const std::filesystem::path& hostsFile) {
    const auto text = diagnosisReadFile(hostsFile);
    if (!text) return {};
    return NSStringHelper::subStringToIndexIfExceed(*text, 1000);
}

void MiscHelper::printUserHostsSettings(const Json& proxySettings, const std::filesystem::path& hostsFile) {
    const auto text = diagnosisReadFile(hostsFile);
    KO_LOG(LogHelper::kInfo,
           text ? "用户代理设置-hosts文件:\r\n" + *text : std::string("用户代理设置-hosts文件:无"));
    KO_LOG(LogHelper::kInfo, "用户代理设置-网络代理:\r\n" + getSystemProxyInfo(proxySettings));
}

std::string MiscHelper::suspiciousProcesses(const std::vector<std::string>& products,
                                            const std::filesystem::path& procRoot) {
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    std::vector<std::string> needles;
    for (const auto& product : products)
        if (!product.empty()) needles.push_back(lower(product));
    if (needles.empty()) return {};
    std::vector<std::pair<long long, std::string>> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !NSStringHelper::isPureInt(name)) continue;
        auto commandLine = diagnosisReadFile(it->path() / "cmdline");
        if (!commandLine || commandLine->empty()) continue;
        while (!commandLine->empty() && commandLine->back() == '\0') commandLine->pop_back();
        std::replace(commandLine->begin(), commandLine->end(), '\0', ' ');
        const std::string folded = lower(*commandLine);
        for (const auto& needle : needles) {
            if (folded.find(needle) != std::string::npos) {
                found.emplace_back(std::stoll(name), *commandLine);
                break;
            }
        }
    }
    std::sort(found.begin(), found.end());
    std::string report;
    for (const auto& [pid, commandLine] : found) report += std::to_string(pid) + " " + commandLine + "\r\n";
    return report;
}

void MiscHelper::printSuspiciousProcess(const std::filesystem::path& procRoot) {
    std::vector<std::string> products;
    if (const auto* list = Deployment::instance().find("biz.security_products"); list && list->is_array())
        for (const auto& item : *list)
            if (item.is_string()) products.push_back(item.get<std::string>());
    const std::string report = suspiciousProcesses(products, procRoot);
    if (!report.empty()) KO_LOG(LogHelper::kInfo, "检测到的目标可疑进程:" + report);
}

void MiscHelper::printDiskInfo() {
    KO_LOG(LogHelper::kInfo, diskInfo());
}

void MiscHelper::queryInnerWorkStatus(const HttpContext& context,
                                      std::function<void(bool reachable, const Error& error)> completion,
                                      const std::string& updateHost) {
    const std::string host =
        updateHost.empty() ? Deployment::instance().string("biz.update_host").value_or("") : updateHost;
    const std::string url = "http://" + host + "/copyright.txt";
    const auto manager = HttpHelper::createHttpManagerWithTimeout(
        context, 2, HttpHelper::sessionConfigWithIpEndPoint(nullptr, 1));
    http::URLRequest request;
    request.url = url;
    request.httpMethod = "HEAD";
    manager->dataTask(std::move(request), [manager, url, completion = std::move(completion)](
                                              const std::optional<http::URLResponse>& response,
                                              const std::string&, const Error& error) {
        manager->cleanSession();
        Error failure = error;
        const int status = response ? response->statusCode : 0;
        if (!failure && (status < 200 || status > 299))
            failure =
                Error("KoHttpResponseDecoder", -1011, "Request failed: (" + std::to_string(status) + ")");
        if (!failure) {
            if (completion) completion(true, Error());
            return;
        }
        // Logged first: the caller may be gone once it has its answer.
        KO_LOG(LogHelper::kInfo, url + "无法访问 error:" + failure.describe());
        if (completion) completion(false, failure);
    });
}

}  // namespace ko
