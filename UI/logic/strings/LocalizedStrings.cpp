// The string tables' parser, the language choice and the "%@" formatter.
// Nothing here knows where the tables are stored: the program reads them from
// its resources, the tests from fixture folders.
#include "UI/logic/strings/LocalizedStrings.h"

#include "platform/PlatformLog.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace ko {
namespace {

constexpr const char* kLocalizedStringsTag = "LocalizedStrings";

bool isChineseLocale(std::string_view locale) {
    return locale.size() >= 2 && std::tolower(static_cast<unsigned char>(locale[0])) == 'z' &&
           std::tolower(static_cast<unsigned char>(locale[1])) == 'h' &&
           (locale.size() == 2 || locale[2] == '_' || locale[2] == '-' || locale[2] == '.');
}

}  // namespace

std::string LocalizedStrings::languageFor(long long setting, std::string_view systemLocale) {
    if (setting == 1) return kSimplifiedChinese;
    if (setting == 2) return kEnglish;
    return isChineseLocale(systemLocale) ? kSimplifiedChinese : kEnglish;
}

std::map<std::string, std::string> LocalizedStrings::parseTable(std::string_view text, Error* error) {
    std::map<std::string, std::string> table;
    const auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) {
        if (error) *error = Error(kErrorDomain, kNotJson, "the string table is not JSON");
        return table;
    }
    if (!json.is_object()) {
        if (error) *error = Error(kErrorDomain, kNotObject, "the string table is not a JSON object");
        return table;
    }
    bool faulted = false;
    for (const auto& [key, value] : json.items()) {
        if (value.is_string()) {
            table.emplace(key, value.get<std::string>());
        } else if (!faulted) {
            faulted = true;
            if (error) *error = Error(kErrorDomain, kNotText, "the text of \"" + key + "\" is not a string");
        }
    }
    return table;
}

LocalizedStrings LocalizedStrings::load(const TableReader& reader, const std::string& language,
                                        std::vector<Error>* errors) {
    auto readOne = [&](const std::string& code) {
        Error error;
        std::map<std::string, std::string> table;
        if (const auto text = reader ? reader(code) : std::nullopt) {
            table = parseTable(*text, &error);
        } else {
            error = Error(kErrorDomain, kTableMissing, "no string table");
        }
        if (error) {
            error.message += " (" + code + ")";
            PlatformLog::error(kLocalizedStringsTag, error.describe());
            if (errors) errors->push_back(error);
        }
        return table;
    };
    auto table = readOne(language);
    auto fallback = language == kEnglish ? std::map<std::string, std::string>{} : readOne(kEnglish);
    return LocalizedStrings(language, std::move(table), std::move(fallback));
}

LocalizedStrings::LocalizedStrings(std::string language, std::map<std::string, std::string> table,
                                   std::map<std::string, std::string> fallback)
    : m_language(std::move(language)), m_table(std::move(table)), m_fallback(std::move(fallback)) {}

std::string LocalizedStrings::localizedString(const std::string& key) const {
    if (const auto it = m_table.find(key); it != m_table.end()) return it->second;
    if (const auto it = m_fallback.find(key); it != m_fallback.end()) return it->second;
    return key;
}

std::string LocalizedStrings::format(const std::string& key,
                                     const std::vector<std::string>& arguments) const {
    return substitute(localizedString(key), arguments);
}

std::string LocalizedStrings::substitute(std::string_view text, const std::vector<std::string>& arguments) {
    std::string out;
    out.reserve(text.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size()) {
            if (text[i + 1] == '@') {
                if (next < arguments.size()) {
                    out += arguments[next++];
                } else {
                    out += "%@";
                }
                ++i;
                continue;
            }
            if (text[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace ko
