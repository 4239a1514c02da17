// The IM client's login and connection services: the login and the
// public-account login, the device name, the core's address cache and retry
// settings, the connection statistics, network detection and encryption with
// a session key.
#include "Biz/IMS/KOIMSClient.h"

#include "Biz/IMS/KOIMSCore.h"
#include "Biz/IMS/KOIMSLoginRecord.h"
#include "Biz/IMS/LoginCallback.h"
#include "Biz/IMS/LoginCallbackEvent.h"
#include "Biz/IMS/NotifyCallbackEvent.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/Environment.h"
#include "Biz/Util/MiscHelper.h"
#include "Biz/interfaces/IStatisticManager.h"
#include "platform/Utf16.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <vector>

namespace ko {

namespace {

constexpr const char* kKOIMSClientLoginNoHostName = "mac";
constexpr const char* kKOIMSClientLoginOsRelease = "/etc/os-release";

void clientLoginLog(std::int64_t level, int line, const std::string& text) {
    LogHelper::logWithLevel(level, LogHelper::tag("KOIMSClient", line), text);
}

std::string clientLoginHostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// "major.minor.patch" from os-release's VERSION_ID (missing parts are 0); empty without one.
std::string clientLoginOsVersionNumbers() {
    std::ifstream file(kKOIMSClientLoginOsRelease);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("VERSION_ID=", 0) != 0) continue;
        std::string value = line.substr(11);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        long parts[3] = {0, 0, 0};
        std::size_t index = 0, pos = 0;
        while (index < 3 && pos < value.size()) {
            char* end = nullptr;
            const long number = std::strtol(value.c_str() + pos, &end, 10);
            if (end == value.c_str() + pos) break;
            parts[index++] = number;
            pos = static_cast<std::size_t>(end - value.c_str());
            if (pos < value.size() && value[pos] == '.')
                ++pos;
            else
                break;
        }
        if (index == 0) return {};
        return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
    }
    return {};
}

}  // namespace

void KOIMSClient::connectWithLoginInfo(const LoginInfo& info, LoginResult result) {
    const KOIMSLoginRecord record(info, getDeviceName(), Environment::getMacAddress());
    m_loginEvent->setCallback(std::move(result));
    clientLoginLog(LogHelper::kDebug, __LINE__, "connectWithUsername kocore login\n");
    if (auto* core = session()) core->login(&record.info(), m_loginCallback.get());
}

void KOIMSClient::connectWithPublicAccountWithCookie(const std::string& cookie, PublicAccountResult result) {
    m_notifyCallbackEvent->setCallback(std::move(result));
    clientLoginLog(LogHelper::kInfo, __LINE__, "开始二次登陆...");
    if (cookie.size() > static_cast<std::size_t>(INT_MAX)) {
        clientLoginLog(LogHelper::kError, __LINE__, "public-account cookie too long");
        return;
    }
    if (auto* core = session()) core->loginToPublicAccount(cookie.data(), static_cast<int>(cookie.size()), 0);
}

std::string KOIMSClient::deviceNameFrom(const std::string& hostName, const std::string& osVersion) {
    const std::string host = hostName.empty() ? kKOIMSClientLoginNoHostName : hostName;
    const std::string name = osVersion + "|" + host;
    return std::string(utf16Prefix(name, kDeviceNameCharacters));
}

std::string KOIMSClient::getDeviceName() const {
    std::string version = clientLoginOsVersionNumbers();
    if (version.empty()) version = Environment::osVersion();
    return deviceNameFrom(clientLoginHostName(), version);
}

std::string KOIMSClient::subTextString(const std::string& text, std::size_t bytes) {
    std::string cut = text;
    // Whole characters come off the end, so the rest stays valid UTF-8.
    while (cut.size() > bytes) {
        while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
        if (!cut.empty()) cut.pop_back();
    }
    return cut;
}

void KOIMSClient::setRelocateIpConfig(const std::string& config) {
    auto* core = session();
    if (!core) return;
    core->clearIpCache();
    core->relocate_ip(config.c_str());
}

void KOIMSClient::clearIpCache() {
    auto* core = session();
    if (!core) return;
    clientLoginLog(LogHelper::kInfo, __LINE__, "调用Kocore清理IP缓存--->");
    core->relocate_ip("");
    core->clearIpCache();
}

void KOIMSClient::set_retrylogin_interval(const std::string& config, std::uint32_t maxDelayMs) {
    if (auto* core = session()) core->set_retrylogin_interval(config.c_str(), maxDelayMs);
}

void KOIMSClient::saveConnectionData(bool afterLogin) {
    auto* core = session();
    if (!core) return;
    const char* text = core->get_connection_stat();
    if (text == nullptr || *text == '\0') {
        clientLoginLog(LogHelper::kWarning, __LINE__, "Kocore get_connection_stat=null");
        return;
    }
    const std::string json = text;
    const auto parsed = MiscHelper::objectFromJsonString(json);
    if (!parsed) {
        clientLoginLog(LogHelper::kError, __LINE__, "转换json失败，jsonStr：" + json);
        return;
    }
    clientLoginLog(LogHelper::kInfo, __LINE__, "KoCore连接日志:" + parsed->dump());
    const auto statistics = m_parts.statistics;
    if (!statistics) return;
    if (afterLogin) {
        const auto alarm = parsed->is_object() ? parsed->find("alarm_info") : parsed->end();
        statistics->recordKocoreLoginInfo(alarm != parsed->end() ? *alarm : nlohmann::ordered_json());
    } else {
        statistics->sendLoginKocoreAlarmLog(*parsed);
    }
}

nlohmann::ordered_json KOIMSClient::getLastSuccessConnectInfo() const {
    auto out = nlohmann::ordered_json::object();
    auto* core = session();
    if (!core) return out;
    const char* text = core->get_LastSuccessConnectInfo();
    if (text == nullptr) return out;
    const auto parsed = MiscHelper::objectFromJsonString(text);
    const std::int64_t logId = m_loginCallback->lastLoginLogId();
    if (parsed && !parsed->empty() && logId != 0) {
        out["body"] = *parsed;
        out["trace"] = logId;
    }
    return out;
}

void KOIMSClient::startNetDetect(const std::string& command) {
    m_parts.core->netDetect(command);
}

std::optional<std::string> KOIMSClient::encryptKey(std::string_view text, std::int32_t destination) {
    auto* core = session();
    if (!core || text.empty()) return std::nullopt;
    if (text.size() > static_cast<std::size_t>((INT_MAX - 50) / 2)) return std::nullopt;
    const int length = static_cast<int>(text.size());
    std::vector<char> out(static_cast<std::size_t>(2 * length + 50), '\0');
    const int written =
        core->encryptData(text.data(), length, static_cast<kocore::_MessageDestinationType>(destination),
                          out.data(), static_cast<int>(out.size()), 0);
    if (written <= 0) return std::nullopt;
    return std::string(out.data(), static_cast<std::size_t>(written));
}

}  // namespace ko
