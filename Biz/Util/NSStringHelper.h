// ko::NSStringHelper: the everyday text toolbox of the application (the
// "Helper" category on the text class): substring tests, URL joining,
// trimming, limits by length and by pixel width, XML entity decoding, marking
// of delimited substrings, JSON.
//
// Texts are UTF-8; every position, length and limit counts UTF-16 code units,
// as the rest of the application does. Searches are exact (case-sensitive,
// literal); an empty text to look for is never found. A cut never splits a
// surrogate pair: it ends before the pair instead. Pixel widths come from an
// ITextMeasurer so that this layer never sees the toolkit. Stateless; safe from
// any thread (the measurer must be too).
#pragma once

#include "Biz/Util/AttributedText.h"
#include "Biz/interfaces/ITextMeasurer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class NSStringHelper {
public:
    NSStringHelper() = delete;

    // --- Searching and joining ---------------------------------------------
    static bool contains(std::string_view text, std::string_view part);
    // Position of the first occurrence in UTF-16 units, or -1.
    static long indexOf(std::string_view text, std::string_view part);
    // The units [start, start + length), clamped to the text.
    static std::string substring(std::string_view text, std::size_t start, std::size_t length);
    // Text and part joined by exactly one "/"; the text itself for an empty part.
    static std::string stringByAppendUrlStr(std::string_view text, std::string_view part);
    // The text as attributed text without attributes.
    static AttributedText attributeString(std::string_view text);

    // --- Cleaning ------------------------------------------------------------
    // Trimmed of white space and line breaks; then "&#10;", "\r\n", "\n", "\r"
    // (in this order) each become one space.
    static std::string removeSpecialCharacters(std::string_view text);
    // Without any U+0020.
    static std::string removeWhiteSpacing(std::string_view text);
    // Trimmed of white space, line breaks and U+0010 at both ends.
    static std::string trimIllegalAndWhiteChars(std::string_view text);
    // Without the "\n" and "\r" at its end.
    static std::string removeLastNewLine(std::string_view text);

    // --- Numbers -------------------------------------------------------------
    // Whether the text, white space and line breaks aside, is one integer
    // (optional sign, decimal digits, any magnitude).
    static bool isPureInt(std::string_view text);
    // Leading white space, optional sign, digits, read as a signed 64-bit value
    // (saturating; 0 without digits) and reinterpreted as unsigned.
    static std::uint64_t unsignedLongLongValue(std::string_view text);

    // --- Length limits -------------------------------------------------------
    // The first maxLength units, or the whole text when not longer.
    static std::string subStringToIndexIfExceed(std::string_view text, std::size_t maxLength);
    // A prefix taken while the budget (starting at maxLength) is above 0; a
    // unit in U+4E01..U+9FFE costs 2, any other 1, so the last CJK character
    // may end one unit of budget over.
    static std::string substringWithMaxLength(std::string_view text, long maxLength);

    // --- Pixel widths --------------------------------------------------------
    // Width in the system font of that size, cut to a whole number.
    static int calculateWidthByFontSize(std::string_view text, double fontSize,
                                        const ITextMeasurer& measurer);
    static double getStringPixelWidthFont(std::string_view text, const TextFont& font,
                                          const ITextMeasurer& measurer);
    // The longest prefix whose width (system font of that size) is at most
    // maxWidth minus the width of "...", followed by "..." when cut; the first
    // character alone when no prefix fits; the empty text unchanged.
    static std::string getAbridgeStringWithFontSize(std::string_view text, int fontSize, int maxWidth,
                                                    const ITextMeasurer& measurer);
    // Cuts one character at a time from the end, appending "...", while the
    // result is wider than maxWidth; "..." when nothing is left to cut. A
    // one-unit text is returned as it is.
    static std::string truncStringToMaxWidth(std::string_view text, double maxWidth, const TextFont& font,
                                             const ITextMeasurer& measurer);

    // --- Byte-pair tests (UTF-16 little-endian form of the text) -------------
    // Whether two adjacent bytes are both non-zero: true for most characters
    // from U+0101 up, never for ASCII or Latin-1 text. A unit with a zero low
    // byte (U+4E00) counts only through its neighbour's byte.
    static bool containsChineseStr(std::string_view text);
    // Whether no byte is zero; true for the empty text.
    static bool isPureChinese(std::string_view text);

    // --- Entities, markers, JSON, random -------------------------------------
    // XML entities decoded (lenient dialect of XmlEntityDecoder).
    static std::string stringByDecodingXMLEntities(std::string_view text);

    // Removes every prefix marker and the first suffix marker found after each
    // removal, colouring the text between them; with needsURLDecoded, every
    // piece has its XML entities decoded (despite the name).
    static AttributedText attributedStringByMarkingSubstringsWithPrefix(std::string_view text,
                                                                        std::string_view prefix,
                                                                        std::string_view suffix,
                                                                        const TextColor& color,
                                                                        bool needsURLDecoded);
    // The texts the marking operation would colour, in order.
    static std::vector<std::string> getMatchedStrings(std::string_view text, std::string_view prefix,
                                                      std::string_view suffix);

    // 20 random letters from A to Y (never Z).
    static std::string arbitrary();

    // The parsed JSON array or object; nothing (logged at level 0) for
    // anything else.
    static std::optional<nlohmann::ordered_json> jsonStringToDict(std::string_view text);
};

}  // namespace ko
