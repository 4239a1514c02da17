// Script counting over UTF-16 units. Han outside the BMP (surrogate pairs from
// the CJK extension planes) counts as Han through its high surrogate; digits,
// punctuation, blanks and emoji count for nothing. Latin text counts as
// English while fewer than 1 in 20 of its letters carry accents, so an English
// sentence with "café" stays English and a French or German one does not.
#include "Biz/Util/TextLanguageGuesser.h"

#include "platform/Utf16.h"

#include <algorithm>

namespace ko {
namespace {

struct ScriptCounts {
    std::size_t han = 0, kana = 0, hangul = 0, latinPlain = 0, latinAccented = 0, other = 0;
};

bool in(char16_t unit, char16_t low, char16_t high) {
    return unit >= low && unit <= high;
}

void count(char16_t u, ScriptCounts& c) {
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
        ++c.latinPlain;
    } else if (in(u, 0x4E00, 0x9FFF) || in(u, 0x3400, 0x4DBF) || in(u, 0xF900, 0xFAFF) ||
               in(u, 0xD840, 0xD87F)) {
        ++c.han;
    } else if (in(u, 0x3040, 0x30FF) || in(u, 0x31F0, 0x31FF) || in(u, 0xFF66, 0xFF9F)) {
        ++c.kana;
    } else if (in(u, 0xAC00, 0xD7AF) || in(u, 0x1100, 0x11FF) || in(u, 0x3130, 0x318F)) {
        ++c.hangul;
    } else if (in(u, 0x00C0, 0x024F) && u != 0x00D7 && u != 0x00F7) {
        ++c.latinAccented;
    } else if (in(u, 0x0370, 0x03FF) || in(u, 0x0400, 0x052F) || in(u, 0x0590, 0x06FF) ||
               in(u, 0x0900, 0x0DFF) || in(u, 0x0E00, 0x0E7F)) {
        ++c.other;  // Greek, Cyrillic, Hebrew, Arabic, Indic, Thai
    }
}

}  // namespace

std::string TextLanguageGuesser::guess(std::string_view utf8) {
    ScriptCounts c;
    for (char16_t unit : toUtf16(utf8)) count(unit, c);
    std::size_t latin = c.latinPlain + c.latinAccented;
    std::size_t cjk = c.han + c.kana;
    std::size_t largest = std::max({cjk, c.hangul, latin, c.other});
    if (largest == 0) return {};
    if (cjk == largest) return c.kana > 0 ? "ja" : "zh";
    if (c.hangul == largest) return "ko";
    if (latin == largest && c.latinAccented * 20 < latin) return "en";
    return {};
}

}  // namespace ko
