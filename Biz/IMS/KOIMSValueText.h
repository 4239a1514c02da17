// ko::KOIMSValueText: how the text protocol reads numbers and flags out of
// header values and XML attributes.
//
// The rules are those of a lenient text-to-number reading: leading white
// space is skipped, an optional sign is taken, then the leading decimal
// digits; anything after them is ignored, no digits read as 0, and values
// beyond the type's range saturate at its limits. A flag is true when, after
// white space, a sign and leading zeros, the text starts with Y, y, T, t or a
// digit 1 to 9.
//
// Thread affinity: static functions without state, safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace ko {

class KOIMSValueText {
public:
    KOIMSValueText() = delete;

    static std::int64_t longlongValue(std::string_view text);
    static std::int32_t intValue(std::string_view text);
    static bool boolValue(std::string_view text);
    static double doubleValue(std::string_view text);
};

}  // namespace ko
