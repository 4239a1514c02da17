// SWLogD / SWLogI / SWLogW / SWLogE: the logging calls of the newer modules.
//
//     ko::SWLogI("sent", count, "messages to", conversationId);
//
// Any number of values of any printable type; the caller's file, function and
// line are filled in. Below LogHelper's output level nothing is built.
// Otherwise the values' text forms are joined with one blank and the message
// "<file name>[<line>]-<function>:\n <values>" is written untagged at level 0,
// 1, 2 or 3. Text forms: strings as they are, booleans "true"/"false", other
// values as their stream output.
//
// Thread affinity: safe from any thread, as LogHelper.
#pragma once

#include "Biz/Log/LogHelper.h"

#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ko {
namespace swlog_detail {

template <class T>
void appendText(std::string& out, const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        out.append(std::string_view(value));
    } else if constexpr (std::is_same_v<T, bool>) {
        out.append(value ? "true" : "false");
    } else {
        std::ostringstream stream;
        stream << value;
        out.append(stream.str());
    }
}

template <class... Args>
void write(std::int64_t level, const std::source_location& where, const Args&... values) {
    if (!LogHelper::willLog(level)) return;
    std::string_view file = where.file_name();
    if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
    std::string message(file);
    message.append("[").append(std::to_string(where.line())).append("]-").append(where.function_name());
    message.append(":\n ");
    bool first = true;
    ((first ? void(first = false) : void(message += ' '), appendText(message, values)), ...);
    LogHelper::logWithLevelAndMessage(level, message);
}

}  // namespace swlog_detail

#define KO_SWLOG_FUNCTION(Name, Level)                                                                       \
    template <class... Args>                                                                                 \
    struct Name {                                                                                            \
        explicit Name(const Args&... values, std::source_location where = std::source_location::current()) { \
            swlog_detail::write(Level, where, values...);                                                    \
        }                                                                                                    \
    };                                                                                                       \
    template <class... Args>                                                                                 \
    Name(const Args&...) -> Name<Args...>;

KO_SWLOG_FUNCTION(SWLogD, LogHelper::kDebug)
KO_SWLOG_FUNCTION(SWLogI, LogHelper::kInfo)
KO_SWLOG_FUNCTION(SWLogW, LogHelper::kWarning)
KO_SWLOG_FUNCTION(SWLogE, LogHelper::kError)

#undef KO_SWLOG_FUNCTION

}  // namespace ko
