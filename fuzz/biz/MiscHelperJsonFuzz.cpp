// The JSON reader over arbitrary bytes: it must never crash, must give only
// arrays and objects, and whatever it gives must be written and read back to
// the same value (a number too large for a double is refused by the writer).
#include "fuzz/FuzzTarget.h"

#include "Biz/Util/MiscHelper.h"

#include <cstdlib>
#include <string>

KO_FUZZ_TARGET(MiscHelperJson) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto value = ko::MiscHelper::objectFromJsonData(bytes);
    if (!value) return 0;
    if (!value->is_array() && !value->is_object()) std::abort();
    const std::string text = ko::MiscHelper::jsonStringFromObject(*value);
    if (text.empty()) return 0;
    if (ko::MiscHelper::objectFromJsonString(text) != value) std::abort();
    return 0;
}
