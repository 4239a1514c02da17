// ko::KoBMObject: the root of the business models (characters, staff records,
// notes, call records, ...).
//
// Models are filled from server dictionaries by key: a subclass answers the
// keys it declares (readKey/writeKey) and every other key is ignored, so a
// dictionary with keys the model does not know sets what it knows and nothing
// else. copy() gives a fresh object of the same class; a subclass that carries
// state overrides it and copies what it carries.
//
// Each class lists the keys it declares itself through declareKeys(); the
// dictionary view (dictionaryRepresentation() and friends) is built from
// those lists and the key access above.
//
// Thread affinity: a plain value object; callers serialise access to one object.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace ko {

class KoBMObject {
public:
    using Json = nlohmann::ordered_json;

    KoBMObject() = default;
    virtual ~KoBMObject() = default;
    KoBMObject(const KoBMObject&) = delete;
    KoBMObject& operator=(const KoBMObject&) = delete;

    // The value of a declared key; null for a key the class does not know.
    Json valueForKey(std::string_view key) const;
    // Sets a declared key; a key the class does not know is ignored.
    void setValueForKey(std::string_view key, const Json& value);
    // Sets every entry of `values` through setValueForKey(); anything but an
    // object changes nothing.
    void setValuesForKeys(const Json& values);

    // A new object of the receiver's class; the base copies nothing.
    virtual std::shared_ptr<KoBMObject> copy() const;

    // --- Dictionary view ------------------------------------------------------
    // The keys declared by one class, and the chain of them from the root
    // class down to the receiver's class.
    struct KeyLevel {
        std::type_index owner;
        std::vector<std::string> keys;
    };
    using KeyLevels = std::vector<KeyLevel>;
    // Names never shown in the dictionary view.
    static bool isExcludedFromDictionary(std::string_view key);

    // The non-empty keys the receiver's own class declares (not its bases').
    std::vector<std::string> allKeys() const;
    // The keys of the receiver's class and all its bases.
    std::vector<std::string> allKeysWithBases() const;
    // allKeys() of a class, through a default-constructed probe.
    template <class T>
    static std::vector<std::string> getAllKeys() {
        return T().allKeys();
    }
    // The values of the own class's keys by name; keys whose value is null
    // and the excluded names are left out.
    Json dictionaryRepresentation() const;
    // Sets every entry whose key the class or a base declares, unless its
    // value is null; other entries are ignored.
    void setDictionaryRepresentation(const Json& dictionary);
    // The values of the given keys; keys whose value is null are left out.
    Json dictionaryRepresentationForKeys(const std::vector<std::string>& keys) const;
    // For every key of `other`'s class and bases with a value there, sets that
    // value on the receiver (keys the receiver does not know are ignored).
    KoBMObject& copyVarListFromOther(const KoBMObject& other);

protected:
    // A class with keys of its own overrides this: it calls its base's and
    // then appends {typeid(itself), {its keys}}. The base declares none.
    virtual void declareKeys(KeyLevels& levels) const;

    // Subclasses answer their declared keys and return true; false means "not a key of mine".
    virtual bool readKey(std::string_view key, Json& value) const;
    virtual bool writeKey(std::string_view key, const Json& value);
};

}  // namespace ko
