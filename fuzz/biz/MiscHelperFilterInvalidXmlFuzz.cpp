// The XML text cleaner over arbitrary bytes: the fast UTF-8 form must agree
// with the unit-by-unit UTF-16 form on the same text, and its output must be
// UTF-8 holding no character that XML 1.0 forbids.
#include "fuzz/FuzzTarget.h"

#include "Biz/Util/MiscHelper.h"
#include "platform/Utf16.h"

#include <cstdlib>
#include <string>

KO_FUZZ_TARGET(MiscHelperFilterInvalidXml) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = ko::MiscHelper::filterInvalidXml(text);
    const std::u16string units = ko::toUtf16(cleaned);
    if (ko::fromUtf16(units) != cleaned) std::abort();
    if (units != ko::MiscHelper::filterInvalidXml(ko::toUtf16(text))) std::abort();
    for (const char16_t u : units) {
        const bool allowed = u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0x7E) || u >= 0xA0;
        if (!allowed || u == 0xFFFE || u == 0xFFFF) std::abort();
    }
    return 0;
}
