// The string helpers that read outside text, over arbitrary bytes: query and
// parameter parsing, entity and percent decoding, Base64, KEY=value and JSON
// reading, tag removal, marker scanning and the width cuts. None may crash;
// each must keep its contract: decoders invert their encoders, decoding never
// grows a text, cuts give prefixes, a found parameter value is part of the URL.
//
// Input layout: up to three fields separated by "\n" (text, name or prefix,
// suffix); the whole input is also used as one text.
#include "fuzz/FuzzTarget.h"

#include "Biz/Util/NSStringEncodingAdditions.h"
#include "Biz/Util/NSStringHelper.h"
#include "Biz/Util/StringHelper.h"
#include "Biz/Util/UnicodeText.h"
#include "platform/Utf16.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class UnitMeasurer : public ko::ITextMeasurer {
public:
    double width(std::string_view utf8, const ko::TextFont& font) const override {
        return static_cast<double>(ko::utf16Length(utf8)) * font.pointSize / 2;
    }
};

void check(bool condition) {
    if (!condition) std::abort();
}

bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

void checkCoders(const std::string& text, bool valid) {
    using ko::NSStringEncodingAdditions;
    using ko::StringHelper;
    check(StringHelper::stringByDecodingXMLEntities(StringHelper::stringByEncodingXMLEntities(text)) == text);
    check(ko::NSStringHelper::stringByDecodingXMLEntities(StringHelper::stringByEncodingXMLEntities(text)) ==
          text);
    check(StringHelper::stringByDecodingXMLEntities(text).size() <= text.size());
    check(ko::NSStringHelper::stringByDecodingXMLEntities(text).size() <= text.size());
    check(StringHelper::stringByDecodeHtml(text).size() <= text.size());
    check(StringHelper::removeHtml(text).size() <= text.size());
    check(NSStringEncodingAdditions::decodeString(text).size() <= text.size());
    if (!valid) return;
    check(NSStringEncodingAdditions::decodeString(NSStringEncodingAdditions::encodeString(text)) == text);
    check(StringHelper::stringByDecodingURLFormat(StringHelper::stringByEncodingURLFormat(text)) == text);
    check(StringHelper::decodeBase64(StringHelper::encodeBase64(text)) == text);
    if (const auto decoded = StringHelper::decodeBase64(text)) check(ko::UnicodeText::isValidUtf8(*decoded));
    if (const auto decoded = StringHelper::stringByDecodingURLFormat(text))
        check(ko::UnicodeText::isValidUtf8(*decoded));
}

void checkCuts(const std::string& text, bool valid, long limit) {
    using ko::StringHelper;
    UnitMeasurer measurer;
    const std::string cut = StringHelper::cutString(text, limit);
    const std::string weighted = ko::NSStringHelper::substringWithMaxLength(text, limit);
    const std::string note =
        StringHelper::limitStringForNote(text, static_cast<std::size_t>(limit < 0 ? 0 : limit));
    if (valid) {
        check(startsWith(text, cut) && startsWith(text, weighted) && startsWith(text, note));
        check(StringHelper::chineseStringLen(cut) <= static_cast<std::size_t>(limit < 0 ? 0 : limit));
    }
    StringHelper::truncateStr(text, limit);
    StringHelper::cutFileNameString(text, static_cast<double>(limit), measurer);
    ko::NSStringHelper::getAbridgeStringWithFontSize(text, 10, static_cast<int>(limit), measurer);
    ko::NSStringHelper::truncStringToMaxWidth(text, static_cast<double>(limit), ko::TextFont::system(10),
                                              measurer);
    const std::int32_t code = StringHelper::isIllegalPassport(text, limit % 2 == 0);
    check(code >= 0 && code <= 3);
}

void checkFields(std::string_view first, std::string_view second, std::string_view third) {
    using ko::StringHelper;
    const std::string value = StringHelper::getParamByName(second, first);
    if (ko::UnicodeText::isValidUtf8(first) && ko::UnicodeText::isValidUtf8(second))
        check(value.empty() || first.find(value) != std::string_view::npos);
    check(StringHelper::versionCompare(first, second) || StringHelper::versionCompare(second, first));
    const nlohmann::ordered_json pairs = StringHelper::decodeDictByStr(first, second.empty() ? "=" : second);
    for (const auto& [key, entry] : pairs.items()) check(!key.empty() && !entry.get<std::string>().empty());
    const auto marked =
        ko::NSStringHelper::attributedStringByMarkingSubstringsWithPrefix(first, second, third, {}, true);
    check(ko::NSStringHelper::getMatchedStrings(first, second, third).size() <= first.size());
    check(ko::utf16Length(marked.string()) <= ko::utf16Length(first));
}

}  // namespace

KO_FUZZ_TARGET(StringParsers) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool valid = ko::UnicodeText::isValidUtf8(text);
    checkCoders(text, valid);
    checkCuts(text, valid, size == 0 ? 0 : static_cast<long>(data[0] % 64) - 4);

    const std::size_t firstEnd = std::min(text.find('\n'), text.size());
    const std::size_t secondEnd = std::min(text.find('\n', firstEnd + 1), text.size());
    const std::string_view all(text);
    const std::size_t secondStart = std::min(firstEnd + 1, secondEnd);
    checkFields(all.substr(0, firstEnd), all.substr(secondStart, secondEnd - secondStart),
                all.substr(std::min(secondEnd + 1, text.size())));

    if (const auto json = ko::StringHelper::objectFromJsonString(text))
        check(json->is_object() || json->is_array());
    ko::NSStringHelper::jsonStringToDict(text);
    ko::NSStringHelper::isPureInt(text);
    ko::NSStringHelper::unsignedLongLongValue(text);
    ko::StringHelper::stringByEncodeWirelessCode(text, static_cast<long>(size % 20));
    return 0;
}
