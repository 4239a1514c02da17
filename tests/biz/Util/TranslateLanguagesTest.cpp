#include "Biz/Util/TranslateLanguages.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using ko::TranslateLanguages;

TEST(TranslateLanguagesTest, RequestCodesFollowTheTableAndAutoFollowsTheInterface) {
    struct Case {
        int type;
        const char* chinese;
        const char* english;
    };
    const std::vector<Case> cases = {
        {0, "zh", "en"},  {99, "zh", "en"},   {-1, "zh", "en"},   {28, "zh", "en"},
        {1, "zh", "zh"},  {2, "en", "en"},    {5, "jp", "jp"},    {6, "kor", "kor"},
        {14, "it", "it"}, {23, "rom", "rom"}, {27, "vie", "vie"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranslateLanguages::requestCode(c.type, true), c.chinese) << c.type;
        EXPECT_EQ(TranslateLanguages::requestCode(c.type, false), c.english) << c.type;
    }
}

TEST(TranslateLanguagesTest, UnknownTypesShowTheAutomaticEntry) {
    EXPECT_EQ(TranslateLanguages::displayKey(99), "GeneralViewController_Auto");
    EXPECT_EQ(TranslateLanguages::displayName(99, false), TranslateLanguages::displayName(0, false));
    EXPECT_EQ(TranslateLanguages::displayName(99, true), TranslateLanguages::displayName(0, true));
    EXPECT_EQ(TranslateLanguages::displayKey(14), "GeneralViewController_Itailian");
}

TEST(TranslateLanguagesTest, EveryTypeHasItsOwnKeyAndNames) {
    std::set<std::string> keys, english, chinese;
    for (int type = 0; type < TranslateLanguages::kCount; ++type) {
        keys.insert(TranslateLanguages::displayKey(type));
        english.insert(TranslateLanguages::displayName(type, false));
        chinese.insert(TranslateLanguages::displayName(type, true));
    }
    EXPECT_EQ(keys.size(), 28u);
    EXPECT_EQ(english.size(), 28u);
    EXPECT_EQ(chinese.size(), 28u);
}

}  // namespace
