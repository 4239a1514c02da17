// ko::XmlEntityDecoder: decodes the XML character entities of a text by one
// left-to-right scan, in the two dialects the string helpers need.
//
// Named entities: "&amp;", "&apos;", "&quot;", "&lt;", "&gt;" (and "&#x2F;"
// in the lenient dialect). Numeric references "&#65;" and "&#x41;" give the
// character with that code, consuming a following ";" when present. A
// reference without digits is copied as written; so is one whose number is
// not a Unicode scalar value (0, a surrogate, above U+10FFFF), rather than
// producing a broken character. Any other "&" is copied as it stands; each
// character is decoded once ("&amp;lt;" gives "&lt;"). Stateless; safe from
// any thread.
#pragma once

#include <string>
#include <string_view>

namespace ko {

class XmlEntityDecoder {
public:
    enum class Dialect {
        // Entity names and the "x" of hexadecimal references in lower case
        // only; a reference without digits is logged at level 2.
        kStrict,
        // Names and the "x" in either ASCII case, "&#x2F;" among the names,
        // nothing logged.
        kLenient,
    };

    XmlEntityDecoder() = delete;

    // The text itself when it holds no "&".
    static std::string decode(std::string_view text, Dialect dialect);
};

}  // namespace ko
