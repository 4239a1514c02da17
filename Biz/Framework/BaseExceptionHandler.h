// ko::BaseExceptionHandler: the handler that logs. Handlers that tell the user
// (alerts, toasts) derive from it and override handleError().
//
// Thread affinity: stateless; called on the thread that caught the exception.
#pragma once

#include "Biz/Framework/IExceptionHandler.h"

#include "platform/Error.h"

namespace ko {

class BaseExceptionHandler : public IExceptionHandler {
public:
    // Nothing for nullptr; otherwise handleError(exception->rawError(), *exception).
    void handleException(const Exception* exception) override;

    // error is the exception's raw error (isError() false when it wraps none).
    // The base logs the exception chain with LogHelper::logException().
    virtual void handleError(const Error& error, const Exception& exception);
};

}  // namespace ko
