// The core's log lines into the application's log. A null text or a negative
// length gives the prefix alone rather than reading memory the core did not
// hand over.
#include "Biz/Log/LogCallback.h"

#include "Biz/Log/LogHelper.h"

#include <string>
#include <string_view>

namespace ko {
namespace {

std::string prefixed(const char* text, int len) {
    std::string line(LogCallback::kPrefix);
    if (text && len > 0) line.append(text, static_cast<std::size_t>(len));
    return line;
}

}  // namespace

void LogCallback::d(const char* text, int len) {
    KO_LOG(LogHelper::kDebug, prefixed(text, len));
}
void LogCallback::i(const char* text, int len) {
    KO_LOG(LogHelper::kInfo, prefixed(text, len));
}
void LogCallback::w(const char* text, int len) {
    KO_LOG(LogHelper::kWarning, prefixed(text, len));
}
void LogCallback::e(const char* text, int len) {
    KO_LOG(LogHelper::kError, prefixed(text, len));
}

}  // namespace ko
