// ko::TextLanguageGuesser: the dominant language of a text, guessed from the
// scripts of its letters.
//
// Answers "zh" for text written mostly in Han characters, "ja" when Han and
// kana dominate and any kana is present, "ko" for Hangul, "en" for Latin text
// of (nearly) plain ASCII letters, and the empty text otherwise (accented
// Latin of other languages, Cyrillic, Arabic, no letters at all). A guess for
// choosing a translation direction, not a language identifier. Stateless; safe
// from any thread.
#pragma once

#include <string>
#include <string_view>

namespace ko {

class TextLanguageGuesser {
public:
    TextLanguageGuesser() = delete;

    static std::string guess(std::string_view utf8);
};

}  // namespace ko
