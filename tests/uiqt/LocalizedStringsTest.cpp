// The string tables: "%@" formatting, missing keys, the language pick from
// "KoSetLanguage" and the locale, bad tables, and the shipped tables
// themselves (both languages carry every key the menus use, with the same
// placeholders).
#include "UI/logic/MainMenuModel.h"
#include "UI/logic/strings/LocalizedStrings.h"
#include "UI/qt/QtStringTables.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

std::size_t placeholderCount(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + 2)) ++count;
    return count;
}

ko::LocalizedStrings::TableReader readerOf(std::map<std::string, std::string> tables) {
    return [tables](const std::string& language) -> std::optional<std::string> {
        const auto it = tables.find(language);
        if (it == tables.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace

TEST(LocalizedStringsTest, PlaceholdersAreFilledInOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> arguments;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"Quit %@", {"ZantoKo"}, "Quit ZantoKo"},
        {"%@ sent %@ files", {"Ann", "3"}, "Ann sent 3 files"},
        {"%@%@", {"a", "b"}, "ab"},
        {"100%% sure", {}, "100% sure"},
        {"missing %@ and %@", {"one"}, "missing one and %@"},
        {"no placeholder", {"dropped"}, "no placeholder"},
        {"trailing %", {"x"}, "trailing %"},
        {"%@ keeps %@ literally", {"%@", "x"}, "%@ keeps x literally"},
        {"中文 %@", {"名字"}, "中文 名字"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ko::LocalizedStrings::substitute(c.text, c.arguments), c.expected);
    }
}

TEST(LocalizedStringsTest, MissingKeysFallBackToEnglishThenToTheKey) {
    const auto strings = ko::LocalizedStrings::load(
        readerOf({{"zh-Hans", R"({"a": "甲 %@"})"}, {"en", R"({"a": "A %@", "b": "B"})"}}), "zh-Hans");
    EXPECT_EQ(strings.language(), "zh-Hans");
    EXPECT_EQ(strings.localizedString("a"), "甲 %@");
    EXPECT_EQ(strings.format("a", {"x"}), "甲 x");
    EXPECT_EQ(strings.localizedString("b"), "B");
    EXPECT_EQ(strings.localizedString("c"), "c");
    EXPECT_EQ(strings.format("c", {"x"}), "c");
}

TEST(LocalizedStringsTest, LanguageComesFromTheSettingThenTheLocale) {
    struct Case {
        long long setting;
        const char* locale;
        const char* expected;
    };
    const std::vector<Case> cases{
        {1, "en_US.UTF-8", "zh-Hans"},
        {2, "zh_CN.UTF-8", "en"},
        {0, "zh_CN.UTF-8", "zh-Hans"},
        {0, "zh_TW", "zh-Hans"},
        {0, "zh", "zh-Hans"},
        {0, "en_GB", "en"},
        {0, "C", "en"},
        {0, "", "en"},
        {0, "zu_ZA", "en"},
        {7, "zh_CN", "zh-Hans"},
        {-1, "de_DE", "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " " + c.locale);
        EXPECT_EQ(ko::LocalizedStrings::languageFor(c.setting, c.locale), c.expected);
    }
}

TEST(LocalizedStringsTest, BadTablesAreReportedAndWhatIsGoodIsKept) {
    struct Case {
        const char* text;
        int code;
        std::size_t kept;
    };
    const std::vector<Case> cases{
        {R"({"a": "A", "b": 3, "c": "C", "d": null})", ko::LocalizedStrings::kNotText, 2},
        {R"(["a", "b"])", ko::LocalizedStrings::kNotObject, 0},
        {R"({"a": "A",)", ko::LocalizedStrings::kNotJson, 0},
        {"", ko::LocalizedStrings::kNotJson, 0},
        {R"({"a": "A"})", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ko::Error error;
        const auto table = ko::LocalizedStrings::parseTable(c.text, &error);
        EXPECT_EQ(error.code, c.code) << error.describe();
        EXPECT_EQ(table.size(), c.kept);
        if (c.code == ko::LocalizedStrings::kNotText) {
            EXPECT_NE(error.message.find("\"b\""), std::string::npos);
        }
    }

    std::vector<ko::Error> errors;
    const auto strings = ko::LocalizedStrings::load(readerOf({{"en", R"({"a": "A"})"}}), "zh-Hans", &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].code, ko::LocalizedStrings::kTableMissing);
    EXPECT_NE(errors[0].message.find("zh-Hans"), std::string::npos);
    EXPECT_EQ(strings.localizedString("a"), "A");  // English still answers
}

TEST(LocalizedStringsTest, ShippedTablesCoverEveryMenuKeyInBothLanguages) {
    std::map<std::string, std::map<std::string, std::string>> tables;
    for (const char* language : {"en", "zh-Hans"}) {
        const auto text = ko::QtStringTables::read(language);
        ASSERT_TRUE(text) << language;
        ko::Error error;
        tables[language] = ko::LocalizedStrings::parseTable(*text, &error);
        EXPECT_FALSE(error) << language << ": " << error.describe();
    }
    EXPECT_FALSE(ko::QtStringTables::read("fr"));

    std::set<std::string> needed{"global_ProductName"};
    const ko::MainMenuModel model;
    for (std::size_t m = 0; m < model.menuCount(); ++m) {
        needed.insert(model.menu(m).titleKey);
        for (const auto& item : model.menu(m).items)
            if (!item.isSeparator()) needed.insert(item.titleKey);
    }
    for (const auto& key : needed)
        for (const auto& [language, table] : tables)
            EXPECT_TRUE(table.count(key)) << language << " lacks " << key;

    const auto& en = tables["en"];
    const auto& zh = tables["zh-Hans"];
    for (const auto& [key, text] : en) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(zh.count(key)) << "zh-Hans lacks it";
        EXPECT_EQ(placeholderCount(text), placeholderCount(zh.at(key)));
    }
    for (const auto& [key, text] : zh) EXPECT_TRUE(en.count(key)) << "en lacks " << key;
}

TEST(LocalizedStringsTest, TheUsersLanguageSettingPicksTheTable) {
    // The setting is read from the user-defaults file under the test's data root.
    ASSERT_TRUE(ko::UserDefaults::standard().setObject(ko::LocalizedStrings::kLanguageDefaultsKey, 1));
    auto strings = ko::QtStringTables::loadForUser();
    EXPECT_EQ(strings.language(), "zh-Hans");
    EXPECT_EQ(strings.localizedString("MainMenu_Edit"), "编辑(&E)");

    ASSERT_TRUE(ko::UserDefaults::standard().setObject(ko::LocalizedStrings::kLanguageDefaultsKey, 2));
    strings = ko::QtStringTables::loadForUser();
    EXPECT_EQ(strings.language(), "en");
    EXPECT_EQ(strings.localizedString("MainMenu_Edit"), "&Edit");

    // Automatic: the harness runs under C.UTF-8, which is not Chinese.
    ASSERT_TRUE(ko::UserDefaults::standard().setObject(ko::LocalizedStrings::kLanguageDefaultsKey, 0));
    EXPECT_EQ(ko::QtStringTables::loadForUser().language(), "en");
}
