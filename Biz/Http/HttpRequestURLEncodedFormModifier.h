// HttpRequestURLEncodedFormModifier: an "application/x-www-form-urlencoded"
// body: "name=value" pairs joined by "&", each name and value percent-encoded
// so that only the characters a URL query allows stay as they are, "&", "="
// and "+" always encoded (a value holding them arrives as one value).
//
// Thread affinity: immutable after construction; safe from any thread.
#pragma once

#include "Biz/Http/HttpRequestModifier.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace ko {

class HttpRequestURLEncodedFormModifier : public HttpRequestModifier {
public:
    // `map`: an object of field name to value (a non-text value is written in
    // its text form); anything else counts as no fields.
    explicit HttpRequestURLEncodedFormModifier(nlohmann::ordered_json map);

    const nlohmann::ordered_json& map() const { return m_map; }

    // "Content-Type" = "application/x-www-form-urlencoded".
    HeaderModifiers headerModifiers() const override;
    // Ignores `body`: answers the form text, or none without fields.
    std::optional<std::string> modifyBodyData(std::optional<std::string> body) const override;

    // The percent-encoding of one name or value (upper-case hexadecimal).
    static std::string encodeFormComponent(std::string_view text);

private:
    nlohmann::ordered_json m_map;
};

}  // namespace ko
