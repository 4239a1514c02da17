// ko::KoBMObject: the root of the business models (characters, staff records,
// notes, call records, ...).
//
// Models are filled from server dictionaries by key: a subclass answers the
// keys it declares (readKey/writeKey) and every other key is ignored, so a
// dictionary with keys the model does not know sets what it knows and nothing
// else. copy() gives a fresh object of the same class; a subclass that carries
// state overrides it and copies what it carries.
//
// Thread affinity: a plain value object; callers serialise access to one object.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string_view>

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

protected:
    // Subclasses answer their declared keys and return true; false means "not a key of mine".
    virtual bool readKey(std::string_view key, Json& value) const;
    virtual bool writeKey(std::string_view key, const Json& value);
};

}  // namespace ko
