// ko::StringHelper: the small text jobs of the whole application: emptiness
// tests, width-based truncation for display, digests, Base64, URL and entity
// coding, the KEY=value reader, account-name checks, pinyin, the text of the
// server log command and file-name shortening for file cards. Callers in
// every subsystem depend on these rules exactly (what counts as wide, what a
// truncation mark is, which entities are known).
//
// Texts are UTF-8; where a rule counts characters it counts UTF-16 code units.
// A missing text is passed as the empty text. Pixel widths come from an
// ITextMeasurer and pinyin from an IPinyinSource, handed in by the caller.
// Stateless; safe from any thread.
#pragma once

#include "Biz/interfaces/IPinyinSource.h"
#include "Biz/interfaces/ITextMeasurer.h"
#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class StringHelper {
public:
    // Domain and code of the error objectFromJsonString() reports.
    static constexpr const char* kJsonErrorDomain = "ko.json";
    static constexpr int kJsonErrorCode = 3840;

    StringHelper() = delete;

    // --- Emptiness and plain texts -----------------------------------------
    // True for a text that is empty after trimming white space and line breaks.
    static bool stringIsEmpty(std::string_view text);
    // "" for null, "" and "<null>"; a non-text value becomes its description
    // (numbers in decimal, booleans "1"/"0", containers as compact JSON).
    static std::string stringOrEmpty(const nlohmann::ordered_json& value);
    // True for null, "" and "(null)" in any letter case.
    static bool ZTStringIsNil(const nlohmann::ordered_json& value);
    // True when some unit is not an ASCII letter or digit.
    static bool isIncludeChineseInString(std::string_view text);
    // A new random UUID: 36 characters, upper-case hexadecimal, 8-4-4-4-12.
    static std::string generateGUID();
    // Whether version >= baseVersion, digit runs compared as numbers ("1.10" > "1.9").
    static bool versionCompare(std::string_view version, std::string_view baseVersion);
    // The time the pattern (Unicode date pattern, e.g. "yyyy-MM-dd HH:mm:ss")
    // reads from the whole text, in the named time zone (empty: the local
    // one); nothing when it does not read.
    static std::optional<std::chrono::system_clock::time_point> convertDateFromString(
        std::string_view text, std::string_view pattern, std::string_view timeZoneId = {});

    // --- Width-based cutting -----------------------------------------------
    // Display width: 1 per ASCII letter, digit or U+0020, 2 per other unit.
    static std::size_t chineseStringLen(std::string_view text);
    // The text when its display width is at most maxLen; otherwise the prefix
    // NSStringHelper::substringWithMaxLength() gives for maxLen - 2, then
    // "..."; only "..." for maxLen below 2.
    static std::string truncateStr(std::string_view text, long maxLen);
    // The longest prefix whose display width is at most length.
    static std::string cutString(std::string_view text, long length);
    // The first length units.
    static std::string limitStringForNote(std::string_view text, std::size_t length);
    // The base name (without extension) shortened to "head...tail" so that it
    // and "." plus the extension fit maxLength points in the 13-point system
    // font.
    static std::string cutFileNameString(std::string_view name, double maxLength,
                                         const ITextMeasurer& measurer);

    // --- Digests and encodings ---------------------------------------------
    // Lower-case hexadecimal MD5 of the UTF-8 bytes up to the first zero
    // byte; nothing for the empty text.
    static std::optional<std::string> MD5(std::string_view text);
    // Lower-case hexadecimal MD5 of the file; "" (logged at level 1) when it
    // cannot be read.
    static std::string MD5FromFile(const std::filesystem::path& path);
    // Standard Base64 with padding, no line breaks, of the UTF-8 bytes
    // (ill-formed bytes replaced by U+FFFD first).
    static std::string encodeBase64(std::string_view text);
    // The decoded bytes as text; nothing when they do not decode or are not
    // UTF-8. Line breaks and white space are ignored and padding is optional;
    // text that does not decode that way is logged at level 2 and tried once
    // more as canonical RFC 4648 Base64.
    static std::optional<std::string> decodeBase64(std::string_view text);
    // Percent-encoding of everything but letters, digits and "-._~"
    // (upper-case hexadecimal, a blank as "%20"); the text itself when it is
    // not UTF-8.
    static std::string stringByEncodingURLFormat(std::string_view text);
    // "+" as a blank, then percent-decoding; nothing for a malformed escape or
    // bytes that are not UTF-8.
    static std::optional<std::string> stringByDecodingURLFormat(std::string_view text);
    // "&" "'" '"' "<" ">" as entities.
    static std::string stringByEncodingXMLEntities(std::string_view text);
    // The same, then every line feed as "<br/>".
    static std::string stringByEncodingXMLEntities_forCloudNote(std::string_view text);
    // Entities decoded (strict dialect of XmlEntityDecoder).
    static std::string stringByDecodingXMLEntities(std::string_view text);
    // "&apos;" "&quot;" "&lt;" "&gt;" "&amp;" "&nbsp;" replaced in this order.
    static std::string stringByDecodeHtml(std::string_view text);
    // Every tag ("<" to the next ">") removed; an unterminated one at the end stays.
    static std::string removeHtml(std::string_view text);

    // --- Parsing and structured text ---------------------------------------
    // The KEY=value reader (KeyValueText).
    static nlohmann::ordered_json decodeDictByStr(std::string_view text, std::string_view separator);
    // The JSON array or object of the text; nothing for the empty text or a
    // parse failure, which is also stored in *error when given.
    static std::optional<nlohmann::ordered_json> objectFromJsonString(std::string_view text,
                                                                      Error* error = nullptr);
    // The raw (not percent-decoded) value of the query parameter, found
    // case-insensitively after "^", "&" or "?"; "" when absent. The name is
    // matched literally.
    static std::string getParamByName(std::string_view name, std::string_view url);
    // The server log command's object text: every value as a JSON string (a
    // nested object as the string of its own text), keys in their order.
    static std::string JSONStringWithDictionary(const nlohmann::ordered_json& dictionary);
    // The digits of a cast code, cut to codeLength and grouped by three.
    static std::string stringByEncodeWirelessCode(std::string_view text, long codeLength);
    // Whether files with this extension can be previewed.
    static bool canPreviewByExt(std::string_view ext);

    // --- Checks --------------------------------------------------------------
    // 0 legal, 1 empty, 2 too long (or a password too short), 3 a character
    // that is not allowed.
    static std::int32_t isIllegalPassport(std::string_view text, bool isPassword);
    static bool isEmailFormat(std::string_view text);

    // --- Pinyin --------------------------------------------------------------
    // The pinyin of the first 10 units; the text itself when the source walks
    // none of them.
    static std::string stringToPinYin(std::string_view text, const IPinyinSource& pinyin);
    // -1, 0 or 1 by pinyin order of the first compareLength units of each.
    static int compareStrWithStr(std::string_view text, std::string_view other, long compareLength,
                                 const IPinyinSource& pinyin);
    static int compareStr(std::string_view text, std::string_view other, const IPinyinSource& pinyin);
};

}  // namespace ko
