// The root business model: key access that tolerates unknown keys, and a copy
// that yields a fresh object of the receiver's class. The base declares no keys.
#include "Biz/Facade/KoBMObject.h"

#include <algorithm>

namespace ko {

KoBMObject::Json KoBMObject::valueForKey(std::string_view key) const {
    Json value;
    if (!readKey(key, value)) return nullptr;
    return value;
}

void KoBMObject::setValueForKey(std::string_view key, const Json& value) {
    writeKey(key, value);
}

void KoBMObject::setValuesForKeys(const Json& values) {
    if (!values.is_object()) return;
    for (const auto& [key, value] : values.items()) setValueForKey(key, value);
}

std::shared_ptr<KoBMObject> KoBMObject::copy() const {
    return std::make_shared<KoBMObject>();
}

bool KoBMObject::isExcludedFromDictionary(std::string_view key) {
    static constexpr std::string_view kExcluded[] = {"description", "debugDescription", "superclass",
                                                     "hash",        "portraitImage",    "extraStaffNames"};
    for (const auto name : kExcluded)
        if (key == name) return true;
    return false;
}

void KoBMObject::declareKeys(KeyLevels&) const {}

std::vector<std::string> KoBMObject::allKeys() const {
    KeyLevels levels;
    declareKeys(levels);
    std::vector<std::string> keys;
    // A class that declares nothing of its own has no level of its own.
    if (levels.empty() || levels.back().owner != std::type_index(typeid(*this))) return keys;
    for (const auto& key : levels.back().keys)
        if (!key.empty()) keys.push_back(key);
    return keys;
}

std::vector<std::string> KoBMObject::allKeysWithBases() const {
    KeyLevels levels;
    declareKeys(levels);
    std::vector<std::string> keys;
    for (const auto& level : levels)
        for (const auto& key : level.keys)
            if (!key.empty()) keys.push_back(key);
    return keys;
}

KoBMObject::Json KoBMObject::dictionaryRepresentation() const {
    Json out = Json::object();
    for (const auto& key : allKeys()) {
        if (isExcludedFromDictionary(key)) continue;
        Json value = valueForKey(key);
        if (!value.is_null()) out[key] = std::move(value);
    }
    return out;
}

void KoBMObject::setDictionaryRepresentation(const Json& dictionary) {
    if (!dictionary.is_object()) return;
    const auto known = allKeysWithBases();
    for (const auto& [key, value] : dictionary.items()) {
        if (value.is_null() || std::find(known.begin(), known.end(), key) == known.end()) continue;
        setValueForKey(key, value);
    }
}

KoBMObject::Json KoBMObject::dictionaryRepresentationForKeys(const std::vector<std::string>& keys) const {
    Json out = Json::object();
    for (const auto& key : keys) {
        Json value = valueForKey(key);
        if (!value.is_null()) out[key] = std::move(value);
    }
    return out;
}

KoBMObject& KoBMObject::copyVarListFromOther(const KoBMObject& other) {
    if (&other == this) return *this;
    for (const auto& key : other.allKeysWithBases()) {
        Json value = other.valueForKey(key);
        if (!value.is_null()) setValueForKey(key, value);
    }
    return *this;
}

bool KoBMObject::readKey(std::string_view, Json&) const {
    return false;
}

bool KoBMObject::writeKey(std::string_view, const Json&) {
    return false;
}

}  // namespace ko
