// The core's event sink: packets are copied and queued, never handled on the
// core's thread; the public-account answers complete the second login once.
#include "Biz/IMS/EventCallback.h"

#include "Biz/IMS/KOIMSClient.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/DataIMNET.h"
#include "Biz/Util/Environment.h"
#include "Biz/interfaces/ILoginManager.h"

#include <array>
#include <chrono>
#include <cstdio>

namespace ko {

namespace {

constexpr const char* kEventCallbackDefaultModel = "macbook-default";

void eventCallbackLog(std::int64_t level, int line, const std::string& text) {
    LogHelper::logWithLevel(level, LogHelper::tag("EventCallback", line), text);
}

}  // namespace

void EventCallback::notify(const char* data, int len, long long) {
    if (data == nullptr || len <= 0) return;
    const auto client = m_event->client();
    if (!client) return;
    client->handleDataArrivedWithData(std::string(data, static_cast<std::size_t>(len)));
}

void EventCallback::onError(unsigned int code, int, const char*, int) {
    if (code != kPublicLoginOk && code != kPublicLoginFailed) return;
    const auto client = m_event->client();
    if (!client) return;
    const Error error(kKOIMSTimeoutErrorDomain, static_cast<int>(code));
    const auto callback = m_event->takeCallback();
    if (!callback) return;
    client->setPubAccountConnected(true);
    callback(error);
}

void EventCallback::onRiskInfoRequired(kocore::risk_params* params) {
    if (params == nullptr) return;
    eventCallbackLog(LogHelper::kInfo, __LINE__, "获取风控参数开始...");
    const auto started = std::chrono::steady_clock::now();
    const auto client = m_event->client();
    const auto loginManager = client ? client->loginManager() : nullptr;

    const std::string wifi = Environment::getWiFiSSID();
    const std::array<std::string, 13> values{
        Environment::getSysInfoByName("hw.model").value_or(kEventCallbackDefaultModel),
        Environment::getMacAddress(),
        Environment::getSerialNumber(),
        Environment::getCPUName(),
        std::to_string(Environment::getMemorySize()),
        std::to_string(Environment::getDiskSize()),
        Environment::getOsVersion(),
        Environment::getFileSystemType().value_or(""),
        wifi,
        Environment::getIPAddress(),
        DataIMNET::base64Encoded(wifi),
        std::to_string(loginManager ? loginManager->loginType() : 0),
        Environment::getReso(),
    };
    const char** slots[] = {&params->model,    &params->mac,       &params->device_sn,  &params->cpu,
                            &params->mem_size, &params->disk_size, &params->os_version, &params->file_system,
                            &params->wifi,     &params->ip,        &params->wifi_ssid,  &params->lt,
                            &params->reso};
    static_assert(std::size(slots) == std::tuple_size_v<decltype(values)>);
    // The core copies the slots right after this returns, on this thread:
    // the texts stay here until the next request of the same thread.
    thread_local std::array<std::string, 13> kept;
    kept = values;
    for (std::size_t i = 0; i < kept.size(); ++i) *slots[i] = kept[i].c_str();

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char line[64];
    std::snprintf(line, sizeof line, "%.3fs", seconds);
    eventCallbackLog(LogHelper::kInfo, __LINE__, std::string("获取风控参数结束,耗时:") + line);
}

std::string EventCallback::onApnInfo() {
    const std::string wifi = Environment::getWiFiSSID();
    return wifi.empty() ? kNoWiFi : wifi;
}

}  // namespace ko
