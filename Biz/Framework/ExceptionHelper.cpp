// Wrapping rules of the exception model. The wrapped error and inner exception
// live in the exception's typed slots (shown under "RAW_ERROR" and
// "INNER_EXCEPTION"); a wrapping exception always gets a user-info object,
// empty when the caller gave none.
#include "Biz/Framework/ExceptionHelper.h"

namespace ko {
namespace {

nlohmann::ordered_json userInfoCopy(const nlohmann::ordered_json& userInfo) {
    return userInfo.is_null() ? nlohmann::ordered_json::object() : userInfo;
}

}  // namespace

std::string ExceptionHelper::errorDescription(const Error& error) {
    return "Error code " + std::to_string(error.code) + ": Domain: " + error.domain +
           " Description: " + error.message;
}

Exception ExceptionHelper::exceptionWithError(const Error& error, const std::string& name,
                                              const std::string& reason,
                                              const nlohmann::ordered_json& userInfo) {
    if (!error.isError()) return Exception(name, reason, userInfo);
    std::string fullReason = errorDescription(error);
    if (!reason.empty()) fullReason = reason + "\n" + fullReason;
    return Exception(name.empty() ? error.domain : name, std::move(fullReason), userInfoCopy(userInfo),
                     error);
}

Exception ExceptionHelper::exceptionWithError(const Error& error, const std::string& name) {
    // The caller's name is kept even without an error: dropping it would turn a
    // named failure into an anonymous one.
    if (!error.isError()) return Exception(name);
    return exceptionWithError(error, name, std::string(), nullptr);
}

Exception ExceptionHelper::exceptionWithName(const std::string& name, const std::string& reason,
                                             const nlohmann::ordered_json& userInfo,
                                             const std::optional<Exception>& innerException) {
    if (!innerException) return Exception(name, reason, userInfo);
    const Exception& inner = *innerException;
    return Exception(name.empty() ? inner.name() : name, reason.empty() ? inner.reason() : reason,
                     userInfoCopy(userInfo), inner.rawError(), inner);
}

}  // namespace ko
