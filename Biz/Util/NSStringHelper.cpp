// The everyday text toolbox. Positions and limits count UTF-16 units, so most
// operations convert to UTF-16, work on units and convert back; searches run
// on the UTF-8 bytes (a match of whole UTF-8 characters is a match of whole
// units) and convert only the position.
//
// Two places differ from a literal unit-by-unit reading, both so that no
// character is ever broken: cuts that would end inside a surrogate pair end
// before it, and the marking operation clamps ranges that later marker
// removals have pushed past the text or behind earlier ranges (see
// buildMarkedText()).
#include "Biz/Util/NSStringHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/UnicodeText.h"
#include "Biz/Util/XmlEntityDecoder.h"
#include "platform/Utf16.h"

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

namespace ko {
namespace {

constexpr std::string_view kEllipsis = "...";

// Whether a cut after `units` units would split a surrogate pair.
bool splitsPair(std::u16string_view text, std::size_t units) {
    return units > 0 && units < text.size() && isHighSurrogate(text[units - 1]) &&
           isLowSurrogate(text[units]);
}

std::string prefixUtf8(std::u16string_view text, std::size_t units) {
    return fromUtf16(UnicodeText::prefix(text, units));
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

std::u16string_view trimUnits(std::u16string_view units, bool (*isTrimmed)(char16_t)) {
    while (!units.empty() && isTrimmed(units.front())) units.remove_prefix(1);
    while (!units.empty() && isTrimmed(units.back())) units.remove_suffix(1);
    return units;
}

// UTF-16 little-endian bytes, no byte-order mark.
std::string littleEndianBytes(std::string_view text) {
    std::string bytes;
    for (char16_t unit : toUtf16(text)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// A range of units [begin, end) recorded by the marker scan.
using UnitRange = std::pair<std::size_t, std::size_t>;

struct MarkerScan {
    std::u16string text;
    std::vector<UnitRange> ranges;
};

// Removes each first prefix marker and the first suffix marker after it has
// gone, recording the ranges between them. Ranges are positions in the text
// as it was when each was found; later removals may shift the text under them.
MarkerScan scanMarkers(std::string_view utf8, std::string_view prefixUtf8, std::string_view suffixUtf8) {
    MarkerScan scan{toUtf16(utf8), {}};
    const std::u16string prefix = toUtf16(prefixUtf8);
    const std::u16string suffix = toUtf16(suffixUtf8);
    if (prefix.empty()) return scan;
    std::size_t c = scan.text.find(prefix);
    while (c != std::u16string::npos) {
        scan.text.erase(c, prefix.size());
        const std::size_t g = suffix.empty() ? std::u16string::npos : scan.text.find(suffix);
        if (g == std::u16string::npos) break;
        scan.text.erase(g, suffix.size());
        if (g > c) scan.ranges.emplace_back(c, g);
        c = scan.text.find(prefix);
    }
    return scan;
}

// A recorded range clamped to the final text.
UnitRange clampRange(const UnitRange& range, std::size_t length) {
    return {std::min(range.first, length), std::min(range.second, length)};
}

}  // namespace

bool NSStringHelper::contains(std::string_view text, std::string_view part) {
    return indexOf(text, part) >= 0;
}

long NSStringHelper::indexOf(std::string_view text, std::string_view part) {
    if (part.empty()) return -1;
    const std::size_t at = text.find(part);
    if (at == std::string_view::npos) return -1;
    return static_cast<long>(utf16Length(text.substr(0, at)));
}

std::string NSStringHelper::substring(std::string_view text, std::size_t start, std::size_t length) {
    const std::u16string units = toUtf16(text);
    start = std::min(start, units.size());
    if (splitsPair(units, start)) ++start;
    const std::u16string_view rest = std::u16string_view(units).substr(start);
    return prefixUtf8(rest, std::min(length, rest.size()));
}

std::string NSStringHelper::stringByAppendUrlStr(std::string_view text, std::string_view part) {
    if (part.empty()) return std::string(text);
    const bool textHasSlash = !text.empty() && text.back() == '/';
    const bool partHasSlash = part.front() == '/';
    if (textHasSlash && partHasSlash) return std::string(text) + std::string(part.substr(1));
    if (textHasSlash || partHasSlash) return std::string(text) + std::string(part);
    return std::string(text) + "/" + std::string(part);
}

AttributedText NSStringHelper::attributeString(std::string_view text) {
    return AttributedText(std::string(text));
}

std::string NSStringHelper::removeSpecialCharacters(std::string_view text) {
    std::string out = UnicodeText::trimWhiteSpaceAndNewlines(text);
    for (std::string_view lineBreak : {"&#10;", "\r\n", "\n", "\r"}) replaceAll(out, lineBreak, " ");
    return out;
}

std::string NSStringHelper::removeWhiteSpacing(std::string_view text) {
    std::string out(text);
    std::erase(out, ' ');
    return out;
}

std::string NSStringHelper::trimIllegalAndWhiteChars(std::string_view text) {
    const std::u16string units = toUtf16(text);
    return fromUtf16(
        trimUnits(units, [](char16_t u) { return u == 0x10 || UnicodeText::isWhiteSpaceOrNewline(u); }));
}

std::string NSStringHelper::removeLastNewLine(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return std::string(text);
}

bool NSStringHelper::isPureInt(std::string_view text) {
    const std::u16string units = toUtf16(text);
    const std::u16string_view body =
        trimUnits(units, [](char16_t u) { return UnicodeText::isWhiteSpaceOrNewline(u); });
    std::size_t i = (!body.empty() && (body[0] == '+' || body[0] == '-')) ? 1 : 0;
    if (i == body.size()) return false;
    for (; i < body.size(); ++i)
        if (body[i] < '0' || body[i] > '9') return false;
    return true;
}

std::uint64_t NSStringHelper::unsignedLongLongValue(std::string_view text) {
    const std::u16string units = toUtf16(text);
    std::size_t i = 0;
    while (i < units.size() && UnicodeText::isWhiteSpace(units[i])) ++i;
    bool negative = false;
    if (i < units.size() && (units[i] == '+' || units[i] == '-')) negative = units[i++] == '-';
    // Magnitude up to 2^63, enough to saturate either way.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    for (; i < units.size() && units[i] >= '0' && units[i] <= '9'; ++i) {
        const unsigned digit = units[i] - '0';
        magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
    }
    std::int64_t value;
    if (negative)
        value = magnitude == kLimit ? std::numeric_limits<std::int64_t>::min()
                                    : -static_cast<std::int64_t>(magnitude);
    else
        value = magnitude >= kLimit ? std::numeric_limits<std::int64_t>::max()
                                    : static_cast<std::int64_t>(magnitude);
    return static_cast<std::uint64_t>(value);
}

std::string NSStringHelper::subStringToIndexIfExceed(std::string_view text, std::size_t maxLength) {
    if (utf16Length(text) <= maxLength) return std::string(text);
    return prefixUtf8(toUtf16(text), maxLength);
}

std::string NSStringHelper::substringWithMaxLength(std::string_view text, long maxLength) {
    const std::u16string units = toUtf16(text);
    long budget = maxLength;
    std::size_t taken = 0;
    while (taken < units.size() && budget > 0) {
        const char16_t unit = units[taken++];
        budget -= (unit >= 0x4E01 && unit <= 0x9FFE) ? 2 : 1;
    }
    return prefixUtf8(units, taken);
}

int NSStringHelper::calculateWidthByFontSize(std::string_view text, double fontSize,
                                             const ITextMeasurer& measurer) {
    return static_cast<int>(measurer.width(text, TextFont::system(fontSize)));
}

double NSStringHelper::getStringPixelWidthFont(std::string_view text, const TextFont& font,
                                               const ITextMeasurer& measurer) {
    return measurer.width(text, font);
}

std::string NSStringHelper::getAbridgeStringWithFontSize(std::string_view text, int fontSize, int maxWidth,
                                                         const ITextMeasurer& measurer) {
    if (text.empty()) return std::string(text);
    const std::u16string units = toUtf16(text);
    const int ellipsisWidth = calculateWidthByFontSize(kEllipsis, fontSize, measurer);
    for (std::size_t k = units.size(); k >= 1; --k) {
        if (splitsPair(units, k)) continue;
        const std::string head = fromUtf16(std::u16string_view(units).substr(0, k));
        if (calculateWidthByFontSize(head, fontSize, measurer) <= maxWidth - ellipsisWidth)
            return k < units.size() ? head + std::string(kEllipsis) : head;
    }
    return prefixUtf8(units, isHighSurrogate(units[0]) ? 2 : 1);
}

std::string NSStringHelper::truncStringToMaxWidth(std::string_view text, double maxWidth,
                                                  const TextFont& font, const ITextMeasurer& measurer) {
    const std::u16string units = toUtf16(text);
    std::string result(text);
    std::size_t kept = units.size();
    while (measurer.width(result, font) > maxWidth && utf16Length(result) > 1) {
        if (kept == 0) break;
        kept -= (kept >= 2 && splitsPair(units, kept - 1)) ? 2 : 1;
        result = fromUtf16(std::u16string_view(units).substr(0, kept)) + std::string(kEllipsis);
    }
    return result;
}

bool NSStringHelper::containsChineseStr(std::string_view text) {
    const std::string bytes = littleEndianBytes(text);
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] != 0 && bytes[i + 1] != 0) return true;
    return false;
}

bool NSStringHelper::isPureChinese(std::string_view text) {
    return littleEndianBytes(text).find('\0') == std::string::npos;
}

std::string NSStringHelper::stringByDecodingXMLEntities(std::string_view text) {
    return XmlEntityDecoder::decode(text, XmlEntityDecoder::Dialect::kLenient);
}

AttributedText NSStringHelper::attributedStringByMarkingSubstringsWithPrefix(std::string_view text,
                                                                             std::string_view prefix,
                                                                             std::string_view suffix,
                                                                             const TextColor& color,
                                                                             bool needsURLDecoded) {
    const MarkerScan scan = scanMarkers(text, prefix, suffix);
    const std::u16string_view all(scan.text);
    const auto piece = [&](std::size_t begin, std::size_t end) {
        std::string utf8 = fromUtf16(all.substr(begin, end - begin));
        return needsURLDecoded ? stringByDecodingXMLEntities(utf8) : utf8;
    };
    // A range may start behind the cursor (a marker inside an earlier range
    // was removed after it was recorded) or reach past the end: only the part
    // beyond the cursor and within the text is coloured.
    AttributedText marked;
    std::size_t cursor = 0;
    for (const UnitRange& recorded : scan.ranges) {
        const auto [begin, end] = clampRange(recorded, all.size());
        if (begin > cursor) marked.append(piece(cursor, begin));
        const std::size_t from = std::max(begin, cursor);
        if (end > from) marked.append(piece(from, end), color);
        cursor = std::max(cursor, end);
    }
    if (cursor < all.size()) marked.append(piece(cursor, all.size()));
    return marked;
}

std::vector<std::string> NSStringHelper::getMatchedStrings(std::string_view text, std::string_view prefix,
                                                           std::string_view suffix) {
    const MarkerScan scan = scanMarkers(text, prefix, suffix);
    std::vector<std::string> matched;
    for (const UnitRange& recorded : scan.ranges) {
        const auto [begin, end] = clampRange(recorded, scan.text.size());
        matched.push_back(fromUtf16(std::u16string_view(scan.text).substr(begin, end - begin)));
    }
    return matched;
}

std::string NSStringHelper::arbitrary() {
    thread_local std::mt19937 generator{std::random_device{}()};
    std::string letters;
    for (int i = 0; i < 20; ++i) letters.push_back(static_cast<char>('A' + generator() % 25));
    return letters;
}

std::optional<nlohmann::ordered_json> NSStringHelper::jsonStringToDict(std::string_view text) {
    std::string failure;
    try {
        nlohmann::ordered_json value = nlohmann::ordered_json::parse(text);
        if (value.is_object() || value.is_array()) return value;
        failure = "the top level is neither an array nor an object";
    } catch (const nlohmann::json::exception& e) {
        failure = e.what();
    }
    LogHelper::logWithLevel(LogHelper::kDebug, "NSStringHelper", "jsonStringToDict解析失败：" + failure);
    return std::nullopt;
}

}  // namespace ko
