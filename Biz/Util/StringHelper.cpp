// StringHelper's text rules: emptiness, widths and cuts, parsing, checks and
// pinyin (digests and encodings live in StringHelperEncoding.cpp). Every count
// is in UTF-16 units, so the rules work on the UTF-16 form; cuts never split a
// surrogate pair.
//
// Two rules here are deliberately sounder than a literal reading would be:
// getParamByName() matches the parameter name literally (a name is never a
// pattern), and JSONStringWithDictionary() writes its text with the JSON
// library, so quotes and backslashes inside keys and values are escaped and
// the text is always valid JSON while keeping its shape (every value a
// string, a nested object as the string of its own text).
#include "Biz/Util/StringHelper.h"

#include "Biz/Log/KeyValueText.h"
#include "Biz/Util/NSStringHelper.h"
#include "Biz/Util/UnicodeText.h"
#include "platform/Hex.h"
#include "platform/Utf16.h"

#include <openssl/rand.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>

namespace ko {
namespace {

bool isChineseForChecks(char16_t unit) {
    return unit >= 0x4E00 && unit <= 0x9FBF;
}

std::size_t displayWidth(char16_t unit) {
    return (UnicodeText::isAsciiLetterOrDigit(unit) || unit == ' ') ? 1 : 2;
}

bool isDigit(char16_t unit) {
    return unit >= '0' && unit <= '9';
}

// Compares two texts unit by unit, digit runs by their numeric value.
int compareNumeric(std::u16string_view a, std::u16string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const std::size_t runA = i, runB = j;
            while (i < a.size() && isDigit(a[i])) ++i;
            while (j < b.size() && isDigit(b[j])) ++j;
            std::u16string_view numA = a.substr(runA, i - runA);
            std::u16string_view numB = b.substr(runB, j - runB);
            while (numA.size() > 1 && numA.front() == '0') numA.remove_prefix(1);
            while (numB.size() > 1 && numB.front() == '0') numB.remove_prefix(1);
            if (numA.size() != numB.size()) return numA.size() < numB.size() ? -1 : 1;
            if (const int c = numA.compare(numB); c != 0) return c < 0 ? -1 : 1;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i, ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

icu::UnicodeString stringHelperToIcu(std::string_view utf8) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

// The name as a pattern that matches exactly the name: every ASCII character
// other than a letter or digit is escaped; other characters are literals.
std::string quotedPattern(std::string_view name) {
    std::string quoted;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && !UnicodeText::isAsciiLetterOrDigit(byte)) quoted.push_back('\\');
        quoted.push_back(c);
    }
    return quoted;
}

// How a value appears in the log command's text.
std::string describeValue(const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "<null>";
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The first `count` units of the text, as a buffer that ends at the first
// zero unit.
std::u16string_view firstUnits(const std::u16string& units, long count) {
    std::u16string_view view(units);
    view = view.substr(0, static_cast<std::size_t>(std::max(0L, count)));
    return view.substr(0, view.find(u'\0'));
}

}  // namespace

bool StringHelper::stringIsEmpty(std::string_view text) {
    return UnicodeText::trimWhiteSpaceAndNewlines(text).empty();
}

std::string StringHelper::stringOrEmpty(const nlohmann::ordered_json& value) {
    if (value.is_null()) return {};
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        return text == "<null>" ? std::string() : text;
    }
    return describeValue(value);
}

bool StringHelper::ZTStringIsNil(const nlohmann::ordered_json& value) {
    if (value.is_null()) return true;
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    return text.empty() || UnicodeText::equalsIgnoringCase(text, "(null)");
}

bool StringHelper::isIncludeChineseInString(std::string_view text) {
    const std::u16string units = toUtf16(text);
    return std::any_of(units.begin(), units.end(),
                       [](char16_t u) { return !UnicodeText::isAsciiLetterOrDigit(u); });
}

std::string StringHelper::generateGUID() {
    std::array<unsigned char, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device device;
        for (auto& byte : bytes) byte = static_cast<unsigned char>(device());
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string guid;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) guid.push_back('-');
        Hex::appendByte(guid, bytes[i], Hex::kUpper);
    }
    return guid;
}

bool StringHelper::versionCompare(std::string_view version, std::string_view baseVersion) {
    return compareNumeric(toUtf16(version), toUtf16(baseVersion)) >= 0;
}

std::optional<std::chrono::system_clock::time_point> StringHelper::convertDateFromString(
    std::string_view text, std::string_view pattern, std::string_view timeZoneId) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(stringHelperToIcu(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return std::nullopt;
    format.setLenient(false);
    if (!timeZoneId.empty()) {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(stringHelperToIcu(timeZoneId)));
        if (*zone == icu::TimeZone::getUnknown()) return std::nullopt;
        format.adoptTimeZone(zone.release());
    }
    const icu::UnicodeString input = stringHelperToIcu(text);
    icu::ParsePosition position(0);
    const UDate millis = format.parse(input, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::duration<double, std::milli>(millis)));
}

std::size_t StringHelper::chineseStringLen(std::string_view text) {
    std::size_t width = 0;
    for (char16_t unit : toUtf16(text)) width += displayWidth(unit);
    return width;
}

std::string StringHelper::truncateStr(std::string_view text, long maxLen) {
    if (maxLen >= 0 && chineseStringLen(text) <= static_cast<std::size_t>(maxLen)) return std::string(text);
    if (maxLen < 2) return "...";
    return NSStringHelper::substringWithMaxLength(text, maxLen - 2) + "...";
}

std::string StringHelper::cutString(std::string_view text, long length) {
    if (length <= 0) return {};
    const std::u16string units = toUtf16(text);
    std::size_t width = 0;
    std::size_t taken = 0;
    while (taken < units.size() && width + displayWidth(units[taken]) <= static_cast<std::size_t>(length))
        width += displayWidth(units[taken++]);
    return fromUtf16(UnicodeText::prefix(units, taken));
}

std::string StringHelper::limitStringForNote(std::string_view text, std::size_t length) {
    return NSStringHelper::subStringToIndexIfExceed(text, length);
}

std::string StringHelper::cutFileNameString(std::string_view name, double maxLength,
                                            const ITextMeasurer& measurer) {
    const TextFont font = TextFont::system(13);
    const auto width = [&](std::string_view text) { return measurer.width(text, font); };
    // The extension: after the last "." of the last path component, unless
    // that dot starts the component (".profile" has none).
    const std::size_t slash = name.rfind('/');
    const std::size_t componentStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot > componentStart;
    const std::u16string extension = hasExtension ? toUtf16(name.substr(dot + 1)) : std::u16string();
    const double reserved = width("." + fromUtf16(UnicodeText::prefix(extension, 7)));

    const std::u16string base = toUtf16(hasExtension ? name.substr(0, dot) : name);
    const std::string baseText = fromUtf16(base);
    if (base.size() <= 8 || width(baseText) + reserved < maxLength) return baseText;

    std::u16string_view tail = UnicodeText::suffix(base, 4);
    if (!std::all_of(tail.begin(), tail.end(),
                     [](char16_t u) { return UnicodeText::isAsciiLetterOrDigit(u); }))
        tail = UnicodeText::suffix(base, 2);
    const std::string tailText = fromUtf16(tail);
    // The longest head of at most (length - 3) units that still fits with
    // "..." and the tail; the empty head when none does.
    std::string head;
    for (std::size_t i = 1; i < base.size() - 2; ++i) {
        std::string candidate = fromUtf16(UnicodeText::prefix(base, i));
        if (width(candidate + "..." + tailText) > maxLength - reserved) break;
        head = std::move(candidate);
    }
    return head + "..." + tailText;
}

nlohmann::ordered_json StringHelper::decodeDictByStr(std::string_view text, std::string_view separator) {
    return KeyValueText::decode(text, separator);
}

std::optional<nlohmann::ordered_json> StringHelper::objectFromJsonString(std::string_view text,
                                                                         Error* error) {
    if (text.empty()) return std::nullopt;
    std::string failure;
    try {
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(text);
        if (value.is_object() || value.is_array()) return value;
        failure = "JSON text did not start with an array or an object";
    } catch (const nlohmann::json::exception& e) {
        failure = e.what();
    }
    if (error) *error = Error(kJsonErrorDomain, kJsonErrorCode, failure);
    return std::nullopt;
}

std::string StringHelper::getParamByName(std::string_view name, std::string_view url) {
    const std::string pattern = "(^|&|\\?)+" + quotedPattern(name) + "=+([^&]*)(&|$)";
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(stringHelperToIcu(pattern), UREGEX_CASE_INSENSITIVE, status));
    if (U_FAILURE(status) || !compiled) return {};
    const std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
    if (U_FAILURE(status) || !matcher) return {};
    const icu::UnicodeString input = stringHelperToIcu(url);
    matcher->reset(input);
    if (!matcher->find(status) || U_FAILURE(status)) return {};
    const icu::UnicodeString value = matcher->group(2, status);
    if (U_FAILURE(status)) return {};
    std::string out;
    value.toUTF8String(out);
    return out;
}

std::string StringHelper::JSONStringWithDictionary(const nlohmann::ordered_json& dictionary) {
    nlohmann::ordered_json flat = nlohmann::ordered_json::object();
    if (dictionary.is_object()) {
        for (const auto& [key, value] : dictionary.items())
            flat[key] = value.is_object() ? JSONStringWithDictionary(value) : describeValue(value);
    }
    return flat.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string StringHelper::stringByEncodeWirelessCode(std::string_view text, long codeLength) {
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
                 [](char c) { return c >= '0' && c <= '9'; });
    if (digits.size() <= 3) return digits;
    if (digits.size() > static_cast<std::size_t>(std::max(0L, codeLength)))
        digits.resize(static_cast<std::size_t>(std::max(0L, codeLength)));
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && i % 3 == 0) grouped.push_back(' ');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

bool StringHelper::canPreviewByExt(std::string_view ext) {
    static constexpr std::array<std::string_view, 32> kPreviewable{
        "txt",  "text", "xls", "xlsb", "xlsm", "xlsx", "ppt", "pptm", "pptx", "doc", "docm",
        "docx", "pdf",  "jpg", "jpeg", "gif",  "png",  "svg", "log",  "md",   "csv", "jpe",
        "jif",  "jfif", "ico", "svgz", "dotx", "dot",  "pps", "ppsm", "ppsx", "pot"};
    if (ext.empty()) return false;
    const std::string lower = UnicodeText::toLower(ext);
    return std::find(kPreviewable.begin(), kPreviewable.end(), lower) != kPreviewable.end();
}

std::int32_t StringHelper::isIllegalPassport(std::string_view text, bool isPassword) {
    constexpr std::size_t kMaxUnits = 14;
    const std::u16string units = toUtf16(text);
    if (units.empty()) return 1;
    if (units.size() > kMaxUnits || (isPassword && units.size() < 6)) return 2;
    std::size_t width = 0;
    for (char16_t unit : units) {
        if (isChineseForChecks(unit)) {
            if (isPassword) return 3;
            width += 2;
        } else if (UnicodeText::isAsciiLetterOrDigit(unit) || unit == '_') {
            width += 1;
        } else {
            return 3;
        }
        if (width > kMaxUnits) return 2;
    }
    return 0;
}

bool StringHelper::isEmailFormat(std::string_view text) {
    const std::u16string units = toUtf16(text);
    if (units.empty() || units[0] == '@') return false;
    if (units.find(u'@', 1) == std::u16string::npos) return false;
    return std::none_of(units.begin(), units.end(), isChineseForChecks);
}

std::string StringHelper::stringToPinYin(std::string_view text, const IPinyinSource& pinyin) {
    if (text.empty()) return {};
    const std::u16string units = toUtf16(text);
    std::string spelled;
    const std::int32_t walked = pinyin.convert_hanzi_to_pystring(firstUnits(units, 10), spelled, 0);
    if (walked == 0) return std::string(text);
    return UnicodeText::isValidUtf8(spelled) ? spelled : std::string();
}

int StringHelper::compareStrWithStr(std::string_view text, std::string_view other, long compareLength,
                                    const IPinyinSource& pinyin) {
    const std::u16string a = toUtf16(text);
    const std::u16string b = toUtf16(other);
    return pinyin.compare_unicode_string(firstUnits(a, compareLength), firstUnits(b, compareLength));
}

int StringHelper::compareStr(std::string_view text, std::string_view other, const IPinyinSource& pinyin) {
    return compareStrWithStr(text, other, 10, pinyin);
}

}  // namespace ko
