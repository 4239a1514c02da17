// ko::NSNullHelper: the null-object rule. A JSON null taken from parsed data
// where a text or a list was expected reads as empty (length and count 0),
// with a level-2 log line that names the misuse, instead of failing.
//
// Thread affinity: stateless; safe from any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>

namespace ko {

class NSNullHelper {
public:
    using Json = nlohmann::ordered_json;

    NSNullHelper() = delete;

    // The length of a text in UTF-16 units; 0 for null (logged) and for any
    // other kind of value.
    static std::size_t length(const Json& value);
    // The number of elements of an array or object; 0 for null (logged) and
    // for any other kind of value.
    static std::size_t count(const Json& value);
};

}  // namespace ko
