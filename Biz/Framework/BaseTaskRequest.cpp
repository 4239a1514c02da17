// Base of the web-app task requests. The request data comes from a web page,
// so nothing about its shape is trusted: a "referenceCount" that is missing,
// not a number or out of range reads as 0 (or is clamped) instead of failing.
#include "Biz/Framework/BaseTaskRequest.h"

#include "Biz/interfaces/ILoginManager.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ko {

BaseTaskRequest::BaseTaskRequest(nlohmann::ordered_json info, std::shared_ptr<KOBMEPServiceApp> app,
                                 ResponseCallback responseCallback, ILoginManager& loginManager)
    : m_taskID(std::to_string(loginManager.generateSBaseMsgId())),
      m_taskStatus(kStatusCreated),
      m_app(std::move(app)),
      m_responseCallback(std::move(responseCallback)),
      m_info(std::move(info)) {
    if (m_info.is_object()) {
        const auto found = m_info.find(kReferenceCountKey);
        if (found != m_info.end()) m_refereceCount = integerValue(*found);
    }
}

BaseTaskRequest::BaseTaskRequest(const nlohmann::ordered_json& /*localDAOInfo*/,
                                 std::shared_ptr<KOBMEPServiceApp> app)
    : m_app(std::move(app)) {}

void BaseTaskRequest::onRequestReady() {
    if (!m_responseCallback) return;
    nlohmann::ordered_json response = nlohmann::ordered_json::object();
    response["code"] = kReadyResponseCode;
    response["data"] = {{"taskID", m_taskID}};
    m_responseCallback(response);
}

void BaseTaskRequest::onRequestComplete(const nlohmann::ordered_json& /*result*/) {}

std::string BaseTaskRequest::description() const {
    return "应用任务基本信息：taskID=" + m_taskID +
           ",info=" + m_info.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

long BaseTaskRequest::integerValue(const nlohmann::ordered_json& value) {
    constexpr long kMin = std::numeric_limits<long>::min();
    constexpr long kMax = std::numeric_limits<long>::max();
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            return number > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<long>(number);
        }
        return static_cast<long>(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isnan(number)) return 0;
        if (number >= static_cast<double>(kMax)) return kMax;
        if (number <= static_cast<double>(kMin)) return kMin;
        return static_cast<long>(number);
    }
    if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        errno = 0;
        const long number = std::strtol(text.c_str(), nullptr, 10);
        return errno == ERANGE ? (number < 0 ? kMin : kMax) : number;
    }
    return 0;
}

}  // namespace ko
