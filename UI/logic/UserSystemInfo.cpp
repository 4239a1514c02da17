// The machine record: statvfs for the volume, /proc/meminfo for the memory,
// the hosts file and the proxy variables, then the process names of /proc.
#include "UI/logic/UserSystemInfo.h"

#include "Biz/Log/LogHelper.h"
#include "platform/MainQueue.h"
#include "platform/SerialQueue.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

namespace ko {
namespace {

namespace fs = std::filesystem;

std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::shared_ptr<SerialQueue> systemInfoQueue() {
    static const auto queue = SerialQueue::create("UserSystemInfo");
    return queue;
}

}  // namespace

const std::vector<std::string>& UserSystemInfo::suspiciousProgramNames() {
    // Never destroyed: a scan still running on its queue at exit reads it.
    static const auto* const names = new std::vector<std::string>{
        "kaspersky", "kesl",  "avast",         "eset",    "sophos",   "mcafee", "norton",
        "clamav",    "mdatp", "falcon-sensor", "cylance", "ds_agent", "drweb",  "bitdefender"};
    return *names;
}

void UserSystemInfo::waitForPrintingForTesting() {
    systemInfoQueue()->sync([] {});
}

void UserSystemInfo::printUserSystemInfo() {
    printUserSystemInfo(Sources{});
}

void UserSystemInfo::printUserSystemInfo(Sources sources) {
    systemInfoQueue()->async([sources = std::move(sources)] {
        if (sources.onStart) sources.onStart(MainQueue::isMainThread());
        printDiskInfo(sources.volume);
        printMemoryInfo(sources.meminfo);
        printUserHostsSettings(sources.hosts);
        printSuspiciousProcess(sources.proc);
    });
}

void UserSystemInfo::printDiskInfo(const fs::path& volume) {
    struct statvfs info {};
    if (::statvfs(volume.c_str(), &info) != 0) {
        KO_LOG(LogHelper::kInfo, "disk info unavailable: " + volume.string());
        return;
    }
    constexpr double kMegabyte = 1000.0 * 1000.0;
    const double total = static_cast<double>(info.f_blocks) * info.f_frsize / kMegabyte;
    const double free = static_cast<double>(info.f_bavail) * info.f_frsize / kMegabyte;
    std::ostringstream text;
    text.precision(0);
    text << std::fixed << "磁盘信息 free:" << free << "MB total:" << total << "MB";
    KO_LOG(LogHelper::kInfo, text.str());
}

void UserSystemInfo::printMemoryInfo(const fs::path& meminfo) {
    std::ifstream in(meminfo);
    std::map<std::string, long long> kib;
    for (std::string key; in >> key;) {
        long long value = 0;
        in >> value;
        if (!key.empty() && key.back() == ':') kib[key.substr(0, key.size() - 1)] = value;
        in.ignore(256, '\n');
    }
    if (!kib.count("MemTotal") || kib["MemTotal"] <= 0) return;
    const long long total = kib["MemTotal"];
    const long long available = kib.count("MemAvailable") ? kib["MemAvailable"] : kib["MemFree"];
    const long long used = total - available;
    std::ostringstream text;
    text << "内存信息 total:" << total / 1024 << "MiB used:" << used / 1024
         << "MiB free:" << kib["MemFree"] / 1024 << "MiB cached:" << kib["Cached"] / 1024
         << "MiB pressure:" << used * 100 / total << "%";
    KO_LOG(LogHelper::kInfo, text.str());
}

void UserSystemInfo::printUserHostsSettings(const fs::path& hosts) {
    std::ifstream in(hosts, std::ios::binary);
    if (!in) {
        KO_LOG(LogHelper::kInfo, "hosts文件不存在");
    } else {
        std::ostringstream content;
        content << in.rdbuf();
        KO_LOG(LogHelper::kInfo, "hosts文件内容:\n" + content.str());
    }
    std::string proxies;
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
        if (const char* value = std::getenv(name)) proxies += std::string(" ") + name + "=" + value;
    }
    KO_LOG(LogHelper::kInfo, "代理设置:" + (proxies.empty() ? std::string(" none") : proxies));
}

std::vector<std::string> UserSystemInfo::suspiciousProcesses(const fs::path& proc) {
    std::vector<std::string> found;
    std::error_code error;
    for (fs::directory_iterator it(proc, error), end; !error && it != end; it.increment(error)) {
        const auto pid = it->path().filename().string();
        if (pid.empty() ||
            !std::all_of(pid.begin(), pid.end(), [](unsigned char c) { return std::isdigit(c); }))
            continue;
        std::ifstream comm(it->path() / "comm");
        std::string name;
        if (!std::getline(comm, name)) continue;
        const auto lower = lowerCased(name);
        for (const auto& suspicious : suspiciousProgramNames()) {
            if (lower.find(suspicious) != std::string::npos) {
                found.push_back(pid + " " + name);
                break;
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void UserSystemInfo::printSuspiciousProcess(const fs::path& proc) {
    std::string text;
    for (const auto& line : suspiciousProcesses(proc)) text += "\n" + line;
    KO_LOG(LogHelper::kInfo, "可疑进程:" + (text.empty() ? std::string(" none") : text));
}

}  // namespace ko
