// ko::DefaultUIOperationExceptionHandler: the exception handler of operations
// the user started. It logs the failure (unless a subclass calls it a known
// case) and tells the user in a modal alert on the main thread, with the most
// specific text there is: the server's own wording, else the error catalogue's
// text for the handler's tag and the error code, else a generic failure text.
//
// One handler is made per operation and lives as long as the task that holds
// it; the alert holds it weakly, so a handler released before the main thread
// gets to the alert shows nothing (the failure is logged already). Handlers
// not owned by a shared_ptr never show the alert.
//
// Thread affinity: handleException() on any thread (the one that caught the
// exception); the alert runs on the main thread. Immutable after creation.
#pragma once

#include "Biz/Framework/BaseExceptionHandler.h"
#include "Biz/interfaces/ILocalizedStrings.h"
#include "Biz/interfaces/IOperationAlert.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ko {

class DefaultUIOperationExceptionHandler
    : public BaseExceptionHandler,
      public std::enable_shared_from_this<DefaultUIOperationExceptionHandler> {
public:
    static constexpr const char* kTipKey = "global_Tip";
    static constexpr const char* kOkKey = "global_OK";
    static constexpr const char* kOperationFailedKey = "defaultUIOperationExceptionHandler_OpFail";

    // What the handler shows through: the alert (none: nothing is shown) and
    // the string tables (none: a key stands for its own text).
    struct Ports {
        std::shared_ptr<IOperationAlert> alert;
        std::shared_ptr<const ILocalizedStrings> strings;
    };

    // A handler with tag 0.
    static std::shared_ptr<DefaultUIOperationExceptionHandler> exceptionHandler(Ports ports);
    // A handler searching the error catalogue under `errorTag`.
    static std::shared_ptr<DefaultUIOperationExceptionHandler> exceptionHandlerWithTag(std::uint64_t errorTag,
                                                                                       Ports ports);

    DefaultUIOperationExceptionHandler(std::uint64_t errorTag, Ports ports);

    std::uint64_t errorTag() const { return m_errorTag; }

    // Logs (unless isKnownCase()) and posts the alert to the main thread.
    void handleError(const Error& error, const Exception& exception) override;
    // The server's wording kept in the error, else the catalogue text of
    // errorTag() + the error's code (0 without an error), else the generic text.
    virtual std::string getFriendlyMessage(const Error& error, const Exception& exception) const;
    // Cases that need no log entry; none here, subclasses name theirs.
    virtual bool isKnownCase(const Error& error, const Exception& exception) const;

protected:
    std::string localized(const std::string& key) const;

private:
    const std::uint64_t m_errorTag;
    const Ports m_ports;
};

}  // namespace ko
