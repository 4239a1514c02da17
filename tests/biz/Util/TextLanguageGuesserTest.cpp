#include "Biz/Util/TextLanguageGuesser.h"

#include <gtest/gtest.h>

namespace {

using ko::TextLanguageGuesser;

TEST(TextLanguageGuesserTest, GuessesTheDominantScript) {
    struct Case {
        const char* text;
        const char* language;
    };
    const std::vector<Case> cases = {
        {"今天下午三点开会", "zh"},
        {"The meeting starts at three.", "en"},
        {"Let's meet at the café at 3pm", "en"},  // one accent in English stays English
        {"明日の会議は三時からです", "ja"},       // kanji with kana
        {"カタカナ", "ja"},
        {"오늘 회의는 세 시에 시작합니다", "ko"},
        {"Réunion à quinze heures, déjà prévue ici", ""},  // French
        {"Встреча в три часа", ""},
        {"123 456 !!! 🙂", ""},
        {"", ""},
        {"OK 好的，我们明天见面再说", "zh"},
        {"请看 the attached report and the summary below", "en"},
    };
    for (const auto& c : cases) EXPECT_EQ(TextLanguageGuesser::guess(c.text), c.language) << c.text;
}

}  // namespace
