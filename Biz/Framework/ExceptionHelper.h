// ko::ExceptionHelper: builds exceptions that wrap a platform error or an
// inner exception, so that the error travels outwards through any number of
// wrapping layers and rawError() on the outermost exception still finds it.
//
// Thread affinity: stateless static functions, safe from any thread.
#pragma once

#include "platform/Error.h"
#include "platform/Exception.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace ko {

class ExceptionHelper {
public:
    ExceptionHelper() = delete;

    // An empty name or reason means none; an error with isError() false means none.
    //
    // Without an error: an exception with the given name, reason and user info.
    // With an error: the error becomes the raw error; the name defaults to the
    // error's domain; the reason is "<reason>\nError code <code>: Domain: <domain>
    // Description: <message>", or without a reason only the part after the line break.
    static Exception exceptionWithError(const Error& error, const std::string& name,
                                        const std::string& reason, const nlohmann::ordered_json& userInfo);

    // With an error: exceptionWithError(error, name, none, none). Without one:
    // an exception with the given name and no reason or user info.
    static Exception exceptionWithError(const Error& error, const std::string& name);

    // Without an inner exception: an exception with the given name, reason and
    // user info. With one: it becomes the inner exception, its raw error (if
    // any) becomes this one's too, and the name and reason default to its own.
    static Exception exceptionWithName(const std::string& name, const std::string& reason,
                                       const nlohmann::ordered_json& userInfo,
                                       const std::optional<Exception>& innerException);

    // "Error code <code>: Domain: <domain> Description: <message>".
    static std::string errorDescription(const Error& error);
};

}  // namespace ko
