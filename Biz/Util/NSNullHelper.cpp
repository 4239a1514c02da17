// Lengths and counts that read a JSON null as empty.
#include "Biz/Util/NSNullHelper.h"

#include "Biz/Log/LogHelper.h"
#include "platform/Utf16.h"

namespace ko {

std::size_t NSNullHelper::length(const Json& value) {
    if (value.is_string()) return utf16Length(value.get_ref<const std::string&>());
    if (value.is_null()) KO_LOG(LogHelper::kWarning, "NSNull对象, 调用length会引发Crash");
    return 0;
}

std::size_t NSNullHelper::count(const Json& value) {
    if (value.is_array() || value.is_object()) return value.size();
    if (value.is_null()) KO_LOG(LogHelper::kWarning, "NSNull对象, 调用count会引发Crash");
    return 0;
}

}  // namespace ko
