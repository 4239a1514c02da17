// Shared character classes and case rules of the string helpers. The white
// space set is the one the desktop text toolkit of the original design used
// (space separators plus tab, and the line-break characters), so trimming
// agrees with what users saw there. Lower-casing and case folding use ICU's
// full mappings, not byte-wise ASCII rules.
#include "Biz/Util/UnicodeText.h"

#include "platform/Utf16.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

namespace ko {
namespace {

icu::UnicodeString toIcu(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string fromIcu(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

bool UnicodeText::isWhiteSpace(char32_t c) {
    return c == '\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool UnicodeText::isWhiteSpaceOrNewline(char32_t c) {
    return isWhiteSpace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string UnicodeText::trimWhiteSpaceAndNewlines(std::string_view utf8) {
    // Every character of the set lies in the Basic Multilingual Plane, so a
    // walk over UTF-16 units never mistakes half a pair for one of them.
    const std::u16string units = toUtf16(utf8);
    std::size_t begin = 0;
    std::size_t end = units.size();
    while (begin < end && isWhiteSpaceOrNewline(units[begin])) ++begin;
    while (end > begin && isWhiteSpaceOrNewline(units[end - 1])) --end;
    if (begin == 0 && end == units.size()) return std::string(utf8);
    return fromUtf16(std::u16string_view(units).substr(begin, end - begin));
}

std::u16string_view UnicodeText::prefix(std::u16string_view text, std::size_t units) {
    if (units >= text.size()) return text;
    if (units > 0 && isHighSurrogate(text[units - 1]) && isLowSurrogate(text[units])) --units;
    return text.substr(0, units);
}

std::u16string_view UnicodeText::suffix(std::u16string_view text, std::size_t units) {
    if (units >= text.size()) return text;
    std::size_t start = text.size() - units;
    if (isLowSurrogate(text[start]) && isHighSurrogate(text[start - 1])) ++start;
    return text.substr(start);
}

bool UnicodeText::isValidUtf8(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strFromUTF8(nullptr, 0, &needed, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
           U_SUCCESS(status);
}

std::string UnicodeText::toLower(std::string_view utf8) {
    icu::UnicodeString text = toIcu(utf8);
    text.toLower(icu::Locale::getRoot());
    return fromIcu(text);
}

bool UnicodeText::equalsIgnoringCase(std::string_view a, std::string_view b) {
    return toIcu(a).caseCompare(toIcu(b), U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace ko
