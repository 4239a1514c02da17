// Formatting half of the logger. Messages leave through ko::PlatformLog; the
// error and exception texts are the log's fixed formats, so tools that read
// the logs can find them. Nothing here may throw: a logger that fails while
// reporting a failure would hide the first one.
#include "Biz/Log/LogHelper.h"

#include "platform/PlatformLog.h"

namespace ko {

void LogHelper::logWithLevel(int level, std::string_view tag, std::string_view text) {
    PlatformLog::write(level, tag, text);
}

void LogHelper::log(std::string_view text) {
    PlatformLog::write(kDebug, {}, text);
}

void LogHelper::logError(const Error& error) {
    PlatformLog::write(kError, {},
                       "Error code " + std::to_string(error.code) + ": Domain: " + error.domain +
                           " Description: " + error.message);
}

std::string LogHelper::describeException(const Exception& exception, bool willPrintStackSymbols) {
    std::string text;
    for (const Exception* current = &exception; current; current = current->innerException()) {
        if (current != &exception) text += kCausedBySeparator;
        text += current->className();
        text += ": ";
        text += current->name();
        text += "\nReason: ";
        text += current->reason();
        text += "\nUserInfo:";
        text += current->describeUserInfo();
        if (willPrintStackSymbols) {
            text += "\nCall Stack:\n";
            text += current->callStackText();
        }
    }
    return text;
}

void LogHelper::logException(const Exception* exception) {
    logException(exception, kError, true);
}

void LogHelper::logException(const Exception* exception, int level, bool willPrintStackSymbols) {
    if (!exception) return;
    const std::string text = describeException(*exception, willPrintStackSymbols);
    if (!text.empty()) PlatformLog::write(level, {}, text);
}

}  // namespace ko
