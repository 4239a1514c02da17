// ko::fileSystemError: a file-system failure as a ko::Error of the POSIX
// domain: the errno value as code, the failing path and the system's text as
// message. The file helpers and the per-user folder layer report with it.
//
// Thread affinity: none; a pure function.
#pragma once

#include "platform/Error.h"

#include <string>
#include <system_error>

namespace ko {

inline constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";

inline Error fileSystemError(const std::error_code& ec, const std::string& path) {
    return Error(kPosixErrorDomain, ec.value(), path + ": " + ec.message());
}

}  // namespace ko
