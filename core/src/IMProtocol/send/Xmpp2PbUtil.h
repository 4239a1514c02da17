// Helpers that every text-to-envelope handler shares: value conversion of
// header and attribute texts, list splitting, the XML body, element positions
// and counts, and the element and header checks. All are pure functions of
// their arguments, safe from any thread.
//
// Thread affinity: none; stateless functions, safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class TiXmlDocument;
class TiXmlElement;

namespace kocore {

class IMPacketHeader;

// The integer types that fields take their values in: 32-bit signed and
// unsigned (int32, uint32, fixed32 fields) and 64-bit unsigned (uint64).
template <typename T>
concept Xmpp2PbInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                         (sizeof(T) == 4 || (sizeof(T) == 8 && std::is_unsigned_v<T>));

// The number at the start of `text`, read in decimal the way a standard
// stream's extraction reads it: leading white space skipped, one optional
// sign, digits up to the first non-digit ("42abc" is 42, "0x10" is 0). No
// digits give 0. Out of range gives the type's limit in the direction of the
// sign; a negative text read into an unsigned type wraps ("-1" is the maximum).
template <Xmpp2PbInteger T>
T string_to_value(std::string_view text);
// The same for a NUL-terminated string; null gives 0.
template <Xmpp2PbInteger T>
T string_to_value(const char* text) {
    return text ? string_to_value<T>(std::string_view(text)) : T{0};
}

// True exactly for "TRUE" in any mix of ASCII letter case.
bool string_to_bool(std::string_view text);
// The same for a NUL-terminated string; null gives false.
bool string_to_bool(const char* text);

// Splits at every `separator` without merging: "1,,2" gives "1", "", "2";
// ",1" gives "", "1"; "" gives one empty piece.
std::vector<std::string> split_string(std::string_view text, char separator);

// Position of `element` among the child elements of `parent` (elements of any
// name, document order, from 0); 0xFFFFFFFF when it is not a child of parent.
uint32_t get_xml_element_index(const TiXmlElement* parent, const TiXmlElement* element);
// Child elements of any name; text, comments and other nodes do not count.
int get_child_element_count(const TiXmlElement* element);
int get_attribute_count(const TiXmlElement* element);

// The element check: 0 when `element` has exactly `childrenConverted` child
// elements and `attributesRead` attributes; else -4 (children) or -5.
int check_xml_element(const TiXmlElement* element, int childrenConverted, int attributesRead);

// The header check: true when the header holds no more parameters than the
// handler consumed, plus one for each of "method", "content-length" and
// "content-type" that is present.
bool is_convert_param_success(const IMPacketHeader& header, int consumed);

// NUL bytes that follow the text TinyXML parses. TinyXML steps over a UTF-8
// sequence by the length its lead byte announces, also when the text ends
// inside the sequence: its cursor then stands up to three bytes past the
// terminating NUL and reads on. With this padding such a step lands on
// another NUL and parsing ends inside the buffer.
constexpr std::size_t kXmlParsePadding = 16;

// What load_xml_body gives for a body of length 0: there is nothing to read.
constexpr int kXmlBodyAbsent = 1;

// Parses the body (bodyLen bytes from `body`, ending early at a NUL byte) as
// one XML document in UTF-8 into `doc`: 0 parsed; kXmlBodyAbsent for length 0;
// -1 for a negative length; -7 when it is not well-formed (white space only
// included). Attribute values keep their tabs and line feeds.
int load_xml_body(const char* body, int bodyLen, TiXmlDocument& doc);

template <Xmpp2PbInteger T>
T string_to_value(std::string_view text) {
    using U = std::make_unsigned_t<T>;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < n && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    // The largest magnitude the sign allows before extraction calls it overflow.
    U limit = std::numeric_limits<U>::max();
    if constexpr (std::is_signed_v<T>)
        limit = negative ? U(U(std::numeric_limits<T>::max()) + 1u) : U(std::numeric_limits<T>::max());
    U magnitude = 0;
    bool digits = false;
    bool overflow = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
        const U digit = U(text[i] - '0');
        if (overflow || magnitude > (limit - digit) / 10) {
            overflow = true;
        } else {
            magnitude = U(magnitude * 10 + digit);
        }
    }
    if (!digits) return T{0};
    if constexpr (std::is_signed_v<T>) {
        if (overflow) return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
        return negative ? T(U(0) - magnitude) : T(magnitude);
    } else {
        if (overflow) return std::numeric_limits<T>::max();
        return negative ? T(U(0) - magnitude) : T(magnitude);
    }
}

}  // namespace kocore
