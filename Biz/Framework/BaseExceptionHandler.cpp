// The logging handler: the end of the road for an exception nobody else
// wanted. It never throws.
#include "Biz/Framework/BaseExceptionHandler.h"

#include "Biz/Log/LogHelper.h"

namespace ko {

void BaseExceptionHandler::handleException(const Exception* exception) {
    if (!exception) return;
    handleError(exception->rawError(), *exception);
}

void BaseExceptionHandler::handleError(const Error& error, const Exception& exception) {
    LogHelper::logException(&exception);
}

}  // namespace ko
