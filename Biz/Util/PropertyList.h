// ko::PropertyList: small XML property lists (the "<plist version="1.0">"
// format) read into and written from JSON values.
//
// Mapping: <dict> is an object (keys in file order), <array> an array,
// <string> and <date> text, <integer> a signed 64-bit number, <real> a
// double, <true/> and <false/> booleans, <data> its Base64 text as written.
// JSON null has no property-list form: serialize() refuses it (and a binary
// value) with an error rather than dropping it.
//
// writeFile() replaces the file atomically (temporary sibling, fsync, rename),
// so a reader sees the old or the new dictionary, never half of one.
//
// Thread affinity: stateless; every function is safe from any thread. Callers
// serialise writes to one file.
#pragma once

#include "platform/Error.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ko {

class PropertyList {
public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kErrorDomain = "PropertyList";
    enum ErrorCode {
        kNotXml = 1,
        kNotPropertyList = 2,
        kUnsupportedValue = 3,
        kFileUnreadable = 4,
        kFileUnwritable = 5
    };

    PropertyList() = delete;

    // The root value of the text; none (and *error) when it is no property list.
    static std::optional<Json> parse(std::string_view xml, Error* error = nullptr);
    // The XML text of the value; none (and *error) when it holds a null or binary value.
    static std::optional<std::string> serialize(const Json& value, Error* error = nullptr);

    static std::optional<Json> readFile(const std::filesystem::path& file, Error* error = nullptr);
    // Writes the value (mode 0600); false, leaving the file as it was, on failure.
    static bool writeFile(const std::filesystem::path& file, const Json& value, Error* error = nullptr);
};

}  // namespace ko
