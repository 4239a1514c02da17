// ko::LocalizedStrings: the application's string tables, one JSON object per
// language ("en.json", "zh-Hans.json": key -> text), implementing
// ILocalizedStrings. A key missing from the chosen language's table is looked
// up in the English table, and a key missing from both stands for itself.
// Texts carry positional "%@" placeholders that format() fills in order.
//
// The language comes from the integer user default "KoSetLanguage": 1
// Simplified Chinese, 2 English, 0 (or anything else) the system's locale.
// Reading the files is the caller's business (the toolkit knows where its
// resources live): load() takes a reader that answers a table's text by its
// language code.
//
// Thread affinity: none; a loaded table is immutable and answers from any
// thread.
#pragma once

#include "Biz/interfaces/ILocalizedStrings.h"
#include "platform/Error.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class LocalizedStrings : public ILocalizedStrings {
public:
    static constexpr const char* kLanguageDefaultsKey = "KoSetLanguage";
    static constexpr const char* kEnglish = "en";
    static constexpr const char* kSimplifiedChinese = "zh-Hans";
    static constexpr const char* kErrorDomain = "LocalizedStrings";
    enum ErrorCode { kTableMissing = 1, kNotJson = 2, kNotObject = 3, kNotText = 4 };

    // Answers a table's JSON text by language code, or nothing when it has none.
    using TableReader = std::function<std::optional<std::string>(const std::string& language)>;

    // The language code for a "KoSetLanguage" value and the system's locale
    // name ("zh_CN.UTF-8", "en_US", "C"): "zh-Hans" for any Chinese locale,
    // "en" otherwise.
    static std::string languageFor(long long setting, std::string_view systemLocale);

    // Parses one table. A text that is not a JSON object leaves the table empty;
    // an entry whose value is not a text is skipped. Either way *error names
    // the fault (the first one), and every good entry is kept.
    static std::map<std::string, std::string> parseTable(std::string_view text, Error* error = nullptr);

    // The tables of `language` with English behind it. Faults of either table
    // are collected in *errors (one per table), and what could be read is used.
    static LocalizedStrings load(const TableReader& reader, const std::string& language,
                                 std::vector<Error>* errors = nullptr);

    LocalizedStrings() = default;
    LocalizedStrings(std::string language, std::map<std::string, std::string> table,
                     std::map<std::string, std::string> fallback = {});

    const std::string& language() const { return m_language; }
    std::string localizedString(const std::string& key) const override;
    // The text of `key` with its "%@" placeholders replaced, in order, by
    // `arguments`; "%%" is a literal "%". A placeholder without an argument
    // stays as it is; arguments without a placeholder are dropped.
    std::string format(const std::string& key, const std::vector<std::string>& arguments) const;
    static std::string substitute(std::string_view text, const std::vector<std::string>& arguments);

private:
    std::string m_language;
    std::map<std::string, std::string> m_table;
    std::map<std::string, std::string> m_fallback;
};

}  // namespace ko
