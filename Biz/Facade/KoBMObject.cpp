// The root business model: key access that tolerates unknown keys, and a copy
// that yields a fresh object of the receiver's class. The base declares no keys.
#include "Biz/Facade/KoBMObject.h"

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

bool KoBMObject::readKey(std::string_view, Json&) const {
    return false;
}

bool KoBMObject::writeKey(std::string_view, const Json&) {
    return false;
}

}  // namespace ko
