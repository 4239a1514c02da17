// ko::IPinyinSource: pinyin readings and pinyin-order comparison of texts.
// The search engine implements it over its reading tables; until it exists,
// tests hand in fakes.
//
// Both operations work on UTF-16 code units. A text ends at its first zero
// unit or at the end of the view, whichever comes first.
//
// Thread affinity: implementations answer from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ko {

class IPinyinSource {
public:
    virtual ~IPinyinSource() = default;

    // Walks at most 16 units of the text. A Chinese character with a known
    // reading appends the syllable of its first reading (lower-case ASCII) and
    // then the separator when the separator is not 0; an ASCII character
    // appends itself with A-Z lower-cased; any other character appends
    // nothing. Returns the number of units walked.
    virtual std::int32_t convert_hanzi_to_pystring(std::u16string_view units, std::string& out,
                                                   char separator) const = 0;

    // -1, 0 or 1 by pinyin order: unit by unit by a sort key (a Chinese
    // character with a reading by its pinyin order, keys from 10000 up; any
    // other character from U+0100 up as 10511; any other unit by its code with
    // A-Z folded to lower case), equal keys ordered by the raw unit, and a text
    // that ends first is lower.
    virtual int compare_unicode_string(std::u16string_view a, std::u16string_view b) const = 0;
};

}  // namespace ko
