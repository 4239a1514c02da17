// The URL-encoded form body. The set kept as it is: letters, digits and the
// query characters "!$'()*,-./:;?@_~", that is the URL query set without "&",
// "=" and "+", which would split or change a value on the server.
#include "Biz/Http/HttpRequestURLEncodedFormModifier.h"

#include "Biz/Http/HttpRequestHeaderModifier.h"
#include "Biz/Util/StringHelper.h"

namespace ko {
namespace {

bool formKeepsAsIs(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!$'()*,-./:;?@_~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

HttpRequestURLEncodedFormModifier::HttpRequestURLEncodedFormModifier(nlohmann::ordered_json map)
    : m_map(map.is_object() ? std::move(map) : nlohmann::ordered_json::object()) {}

HttpRequestModifier::HeaderModifiers HttpRequestURLEncodedFormModifier::headerModifiers() const {
    return {HttpRequestHeaderModifier::modifierWithKey("Content-Type", "application/x-www-form-urlencoded")};
}

std::string HttpRequestURLEncodedFormModifier::encodeFormComponent(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (formKeepsAsIs(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::optional<std::string> HttpRequestURLEncodedFormModifier::modifyBodyData(
    std::optional<std::string>) const {
    if (m_map.empty()) return std::nullopt;
    std::string form;
    for (const auto& [name, value] : m_map.items()) {
        if (!form.empty()) form += '&';
        const std::string text =
            value.is_string() ? value.get<std::string>() : StringHelper::stringOrEmpty(value);
        form += encodeFormComponent(name) + "=" + encodeFormComponent(text);
    }
    return form;
}

}  // namespace ko
