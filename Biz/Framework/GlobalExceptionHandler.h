// ko::GlobalExceptionHandler: the process-wide default exception handler.
//
// Execution helpers hand it every exception their guarded runs catch. It
// passes the exception on to the installed handler, or, when none is set, to
// a BaseExceptionHandler, which logs it. It never lets an exception escape:
// one thrown by the installed handler is logged in its place.
//
// Thread affinity: safe from any thread; handler() and setHandler() are
// atomic, and the handler is called on the thread that caught the exception.
#pragma once

#include "Biz/Framework/IExceptionHandler.h"
#include "Biz/Framework/ResourceHost.h"

#include <memory>
#include <mutex>

namespace ko {

// A resource host like every other shared service, so listeners can be bound to its lifetime.
class GlobalExceptionHandler : public ResourceHost, public IExceptionHandler {
public:
    // The shared instance, created once on first use and kept until the process ends.
    static const std::shared_ptr<GlobalExceptionHandler>& sharedInstance();

    // The handler that receives exceptions; nullptr means the logging handler.
    std::shared_ptr<IExceptionHandler> handler() const;
    void setHandler(std::shared_ptr<IExceptionHandler> handler);

    void handleException(const Exception* exception) override;

private:
    mutable std::mutex m_lock;
    std::shared_ptr<IExceptionHandler> m_handler;
};

}  // namespace ko
