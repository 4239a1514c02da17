// Reading values out of the dictionaries that events, records and server
// answers carry, forgiving their spelling: numbers may come as booleans,
// numbers or numeric texts, texts as any value.
//
// Thread affinity: pure functions, safe anywhere.
#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace ko {

// A number of the dictionary: booleans, numbers and numeric texts; `absent`
// for anything else, a missing key, or no dictionary at all.
inline long long dictionaryNumber(const nlohmann::ordered_json& dictionary, const char* key,
                                  long long absent) {
    if (!dictionary.is_object()) return absent;
    const auto it = dictionary.find(key);
    if (it == dictionary.end()) return absent;
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    if (it->is_number()) return it->get<long long>();
    if (it->is_string()) {
        try {
            return std::stoll(it->get<std::string>());
        } catch (const std::exception&) {
            return absent;
        }
    }
    return absent;
}

// A text of the dictionary; other values as their JSON text; empty when absent or null.
inline std::string dictionaryText(const nlohmann::ordered_json& dictionary, const char* key) {
    if (!dictionary.is_object()) return {};
    const auto it = dictionary.find(key);
    if (it == dictionary.end() || it->is_null()) return {};
    return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace ko
