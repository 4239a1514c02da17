// The user-facing exception handler: message choice, logging and the alert
// hop to the main thread.
#include "Biz/Framework/DefaultUIOperationExceptionHandler.h"

#include "Biz/Common/ErrorInfo.h"
#include "Biz/Framework/ExecutionHelper.h"
#include "Biz/Log/LogHelper.h"
#include "Biz/Util/MiscHelper.h"

#include <utility>

namespace ko {

std::shared_ptr<DefaultUIOperationExceptionHandler> DefaultUIOperationExceptionHandler::exceptionHandler(
    Ports ports) {
    return exceptionHandlerWithTag(0, std::move(ports));
}

std::shared_ptr<DefaultUIOperationExceptionHandler>
DefaultUIOperationExceptionHandler::exceptionHandlerWithTag(std::uint64_t errorTag, Ports ports) {
    return std::make_shared<DefaultUIOperationExceptionHandler>(errorTag, std::move(ports));
}

DefaultUIOperationExceptionHandler::DefaultUIOperationExceptionHandler(std::uint64_t errorTag, Ports ports)
    : m_errorTag(errorTag), m_ports(std::move(ports)) {}

std::string DefaultUIOperationExceptionHandler::localized(const std::string& key) const {
    return m_ports.strings ? m_ports.strings->localizedString(key) : key;
}

std::string DefaultUIOperationExceptionHandler::getFriendlyMessage(const Error& error,
                                                                   const Exception&) const {
    const Error* stored = error.isError() ? &error : nullptr;
    if (auto server = MiscHelper::autoTipsForSvrError(stored); server && !server->empty()) return *server;
    const std::int64_t code = stored ? stored->code : 0;
    if (auto catalogue = ErrorInfo::errorInfoForTag(m_errorTag, code); catalogue && !catalogue->empty())
        return *catalogue;
    return localized(kOperationFailedKey);
}

bool DefaultUIOperationExceptionHandler::isKnownCase(const Error&, const Exception&) const {
    return false;
}

void DefaultUIOperationExceptionHandler::handleError(const Error& error, const Exception& exception) {
    const std::string message = getFriendlyMessage(error, exception);
    if (!isKnownCase(error, exception)) LogHelper::logException(exception);
    ExecutionHelper::invokeOnMainThread(
        [weak = weak_from_this(), message] {
            const auto self = weak.lock();
            if (!self || !self->m_ports.alert) return;
            self->m_ports.alert->runModalAlert(self->localized(kTipKey), self->localized(kOkKey), message);
        },
        __FILE__, __LINE__);
}

}  // namespace ko
