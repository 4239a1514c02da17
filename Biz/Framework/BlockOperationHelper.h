// ko::BlockOperationHelper: the guarded run, the one way a block runs under an
// exception handler, and the operations built from it.
//
// A guarded run catches whatever the block throws and turns it into an
// exception named "BlockOperationException" whose reason names the caller's
// source file and line and whose user info carries "additionalDetail" (class,
// name, reason and call stack of the caught exception). With a handler, that
// exception wraps the caught one (inner exception, raw error carried over)
// and goes to the handler, and the run returns normally; without one, it is
// thrown to the caller of the run instead.
//
// Thread affinity: stateless static functions, safe from any thread; a guarded
// run calls its handler on the thread that runs the block.
#pragma once

#include "Biz/Framework/IExceptionHandler.h"
#include "platform/Exception.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ko {

class BlockOperationHelper {
public:
    using Block = std::function<void()>;

    static constexpr const char* kExceptionName = "BlockOperationException";
    static constexpr const char* kAdditionalDetailKey = "additionalDetail";

    BlockOperationHelper() = delete;

    // The body of a block operation: a function that runs `block` as a guarded
    // run with this file name, line and handler (none: the wrapped exception is
    // thrown from the operation). Hand it to an OperationQueue or any queue.
    static Block blockOperationWithBlock(Block block, std::string fileName, int lineNumber,
                                         std::shared_ptr<IExceptionHandler> handler);
    static Block blockOperationWithBlock(Block block, std::string fileName, int lineNumber);

    // Runs `block` at once on the calling thread as a guarded run (see above).
    // An empty block does nothing.
    static void runGuarded(const Block& block, std::string_view fileName, int lineNumber,
                           IExceptionHandler* handler);

    // The "BlockOperationException" a guarded run makes of `caught`. With
    // `wrapCaught` the caught exception becomes its inner exception (the handler
    // form); without, only the caught exception's user info and its slots are
    // carried (the form thrown when there is no handler).
    static Exception blockOperationException(const Exception& caught, std::string_view fileName,
                                             int lineNumber, bool wrapCaught);
};

}  // namespace ko
