// Dictionary lookups and JSON texts over the program-wide JSON writer.
#include "Biz/Util/NSDictionaryHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/MiscHelper.h"

namespace ko {

const NSDictionaryHelper::Json* NSDictionaryHelper::objectForKeyNotNull(const Json& dictionary,
                                                                        std::string_view key) {
    if (!dictionary.is_object()) return nullptr;
    const auto it = dictionary.find(key);
    if (it == dictionary.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string> NSDictionaryHelper::jsonString(const Json& dictionary) {
    if (!dictionary.is_object() && !dictionary.is_array()) return std::nullopt;
    return MiscHelper::writeJson(dictionary);
}

std::optional<std::string> NSDictionaryHelper::jsonData(const Json& dictionary) {
    auto data = jsonString(dictionary);
    if (!data) KO_LOG(LogHelper::kWarning, "jsonData = nil");
    return data;
}

NSDictionaryHelper::Json NSDictionaryHelper::dictionaryWithKeyValuePairs(
    const std::vector<Json>& firstKeyThenValues) {
    Json out = Json::object();
    for (std::size_t i = 0; i + 1 < firstKeyThenValues.size(); i += 2) {
        const Json& key = firstKeyThenValues[i];
        const Json& value = firstKeyThenValues[i + 1];
        if (key.is_null() || value.is_null()) break;
        if (key.is_string()) out[key.get<std::string>()] = value;
    }
    return out;
}

}  // namespace ko
