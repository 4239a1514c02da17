// ko::LogHelper: the one logging entry point of the business layer and above.
//
// This is the first, small form of the logger: it formats what the callers
// hand it (levels, tags, errors, exception chains) and writes each message
// through ko::PlatformLog, whose sink decides where it ends up. The rolling,
// scrambled per-user log files, the settings file, the line queue and the
// temporary levels come later behind this same interface; callers written
// against it need no change then (at that point PlatformLog's sink forwards
// into LogHelper instead of the other way round).
//
// Thread affinity: every operation is a static function, safe from any thread.
#pragma once

#include "platform/Error.h"
#include "platform/Exception.h"

#include <string>
#include <string_view>

namespace ko {

class LogHelper {
public:
    // Levels, as written in every log line.
    enum LogLevel : int { kDebug = 0, kInfo = 1, kWarning = 2, kError = 3 };

    // Separator between an exception and its inner exception in logException().
    static constexpr const char* kCausedBySeparator = "\n===Caused By===\n";

    LogHelper() = delete;

    // Logs text under a tag ("function:line" at the call sites).
    static void logWithLevel(int level, std::string_view tag, std::string_view text);
    // Logs an untagged text at level kDebug.
    static void log(std::string_view text);

    // Logs "Error code %ld: Domain: %@ Description: %@" at level kError.
    static void logError(const Error& error);

    // Logs the exception and each inner exception in turn as one message at
    // level kError, with call stacks (see describeException()). Nothing is
    // logged for nullptr.
    static void logException(const Exception* exception);
    static void logException(const Exception& exception) { logException(&exception); }
    static void logException(const Exception* exception, int level, bool willPrintStackSymbols);

    // The text logException() writes: per exception "%@: %@\nReason: %@\nUserInfo:%@\nCall Stack:\n%@"
    // (class name, name, reason, user info, stack lines joined by "\n"), or without
    // stacks "%@: %@\nReason: %@\nUserInfo:%@"; the parts joined by kCausedBySeparator.
    static std::string describeException(const Exception& exception, bool willPrintStackSymbols);
};

}  // namespace ko
