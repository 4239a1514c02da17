// The guarded run. Everything a block throws is caught, not only ko::Exception:
// a foreign exception is first converted (Exception::fromCurrentException), so
// it reaches the handler with its C++ type as class name. The texts are the
// log's fixed formats; tools that read the logs look for them.
#include "Biz/Framework/BlockOperationHelper.h"

#include "Biz/Framework/ExceptionHelper.h"

#include <utility>

namespace ko {
namespace {

std::string blockReason(std::string_view fileName, int lineNumber) {
    std::string reason = "Exception caught in block. File name: ";
    reason += fileName;
    reason += ", near line: ";
    reason += std::to_string(lineNumber);
    return reason;
}

// "%@: %@\nReason: %@\nCall Stack:\n%@": class name, name, reason, stack lines.
std::string additionalDetail(const Exception& caught) {
    return caught.className() + ": " + caught.name() + "\nReason: " + caught.reason() + "\nCall Stack:\n" +
           caught.callStackText();
}

}  // namespace

Exception BlockOperationHelper::blockOperationException(const Exception& caught, std::string_view fileName,
                                                        int lineNumber, bool wrapCaught) {
    nlohmann::ordered_json userInfo =
        caught.userInfo().is_object() ? caught.userInfo() : nlohmann::ordered_json::object();
    userInfo[kAdditionalDetailKey] = additionalDetail(caught);
    std::string reason = blockReason(fileName, lineNumber);
    if (wrapCaught) return ExceptionHelper::exceptionWithName(kExceptionName, reason, userInfo, caught);
    // The unwrapped form keeps what the caught exception's user info held,
    // its raw error and its own inner exception included.
    std::optional<Exception> inner;
    if (const Exception* innerOfCaught = caught.innerException()) inner = *innerOfCaught;
    return Exception(kExceptionName, std::move(reason), std::move(userInfo), caught.rawError(),
                     std::move(inner));
}

void BlockOperationHelper::runGuarded(const Block& block, std::string_view fileName, int lineNumber,
                                      IExceptionHandler* handler) {
    if (!block) return;
    std::optional<Exception> caught;
    try {
        block();
        return;
    } catch (...) {
        caught = Exception::fromCurrentException();
    }
    // Outside the catch block: the handler may itself throw and catch freely.
    const Exception wrapped = blockOperationException(*caught, fileName, lineNumber, handler != nullptr);
    if (!handler) wrapped.raise();
    handler->handleException(&wrapped);
}

BlockOperationHelper::Block BlockOperationHelper::blockOperationWithBlock(
    Block block, std::string fileName, int lineNumber, std::shared_ptr<IExceptionHandler> handler) {
    return [block = std::move(block), fileName = std::move(fileName), lineNumber,
            handler = std::move(handler)] { runGuarded(block, fileName, lineNumber, handler.get()); };
}

BlockOperationHelper::Block BlockOperationHelper::blockOperationWithBlock(Block block, std::string fileName,
                                                                          int lineNumber) {
    return blockOperationWithBlock(std::move(block), std::move(fileName), lineNumber, nullptr);
}

}  // namespace ko
