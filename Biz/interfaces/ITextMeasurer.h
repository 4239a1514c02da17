// ko::ITextMeasurer: how wide a text is on screen. The user interface
// implements it with the toolkit's font metrics; the business layer measures
// through it so that it never sees a toolkit type, and tests hand in fakes.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <string>
#include <string_view>

namespace ko {

// A font as the business layer names it: a family (empty for the system font)
// and a size in points.
struct TextFont {
    std::string family;
    double pointSize = 13.0;

    static TextFont system(double pointSize) { return TextFont{{}, pointSize}; }

    friend bool operator==(const TextFont&, const TextFont&) = default;
};

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;

    // The width in points of the UTF-8 text laid out on one unbounded line from
    // the line origin in the font, including the font's leading; 0 for the
    // empty text. Wider text never measures narrower than its own prefixes.
    virtual double width(std::string_view utf8, const TextFont& font) const = 0;
};

}  // namespace ko
