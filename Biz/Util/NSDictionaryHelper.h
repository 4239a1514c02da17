// ko::NSDictionaryHelper: safe lookups and JSON texts of dictionaries
// (nlohmann::ordered_json objects), as the whole application uses them.
//
// A JSON null in a dictionary (what a parsed "null" becomes) reads as no
// value. Texts are written only for a valid JSON container: an object or an
// array at the top whose numbers are finite, whose texts are UTF-8 and whose
// nesting stays within MiscHelper::kMaxJsonDepth.
//
// Thread affinity: stateless; safe from any thread for values the caller does
// not change meanwhile.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class NSDictionaryHelper {
public:
    using Json = nlohmann::ordered_json;

    NSDictionaryHelper() = delete;

    // The value of the key; nullptr when the receiver is no object, the key is
    // missing or its value is null.
    static const Json* objectForKeyNotNull(const Json& dictionary, std::string_view key);
    // Compact JSON text of a valid JSON container; none otherwise.
    static std::optional<std::string> jsonString(const Json& dictionary);
    // The same bytes as jsonString(); none, logged at level 2 as
    // "jsonData = nil", for anything else.
    static std::optional<std::string> jsonData(const Json& dictionary);
    // A dictionary from a list of a key, then a value, then a key, ... The
    // list ends at its first null (as a nil-terminated list would); a pair
    // whose key is not text is skipped and later pairs still count. A key
    // given twice keeps its last value.
    static Json dictionaryWithKeyValuePairs(const std::vector<Json>& firstKeyThenValues);
};

}  // namespace ko
