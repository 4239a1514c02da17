// The instance channel's message: its JSON line, written and checked. The
// parser is the only place a line from another process is looked at, so
// every rule of what the running instance accepts lives here.
#include "UI/qt/InstanceMessage.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <utility>

namespace ko {
namespace {

constexpr std::array<std::pair<InstanceVerb, const char*>, 4> kInstanceVerbWords{{
    {InstanceVerb::url, "url"},
    {InstanceVerb::reopen, "reopen"},
    {InstanceVerb::show, "show"},
    {InstanceVerb::screenshot, "screenshot"},
}};

Error instanceMessageError(int code, std::string message) {
    return Error(InstanceMessage::kErrorDomain, code, std::move(message));
}

// C0 controls and DEL have no place in a URL or a token; a newline in
// particular would let a value forge log lines.
bool hasControlCharacter(std::string_view text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

bool hasKoScheme(std::string_view url) {
    constexpr std::string_view scheme = "ko:";
    if (url.size() <= scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

}  // namespace

const char* InstanceMessage::verbName(InstanceVerb verb) {
    for (const auto& [value, word] : kInstanceVerbWords)
        if (value == verb) return word;
    return "?";
}

std::optional<InstanceVerb> InstanceMessage::verbNamed(std::string_view word) {
    for (const auto& [value, name] : kInstanceVerbWords)
        if (word == name) return value;
    return std::nullopt;
}

std::variant<InstanceMessage, Error> InstanceMessage::parse(std::string_view line) {
    if (line.size() > kMaxLineBytes)
        return instanceMessageError(kTooLong, "line of " + std::to_string(line.size()) +
                                                  " bytes, over the limit of " +
                                                  std::to_string(kMaxLineBytes));
    // The parser also refuses text that is not UTF-8.
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return instanceMessageError(kBadJson, "not a JSON text");
    if (!json.is_object()) return instanceMessageError(kWrongType, "not a JSON object");

    const auto verbMember = json.find("verb");
    if (verbMember == json.end() || !verbMember->is_string())
        return instanceMessageError(kWrongType, "\"verb\" missing or not a string");
    const std::string& word = verbMember->get_ref<const std::string&>();
    const std::optional<InstanceVerb> verb = verbNamed(word);
    if (!verb) return instanceMessageError(kUnknownVerb, "unknown verb");

    InstanceMessage message;
    message.verb = *verb;
    for (auto [key, into] :
         {std::pair{"argument", &message.argument}, std::pair{"activationToken", &message.activationToken}}) {
        const auto member = json.find(key);
        if (member == json.end()) continue;
        if (!member->is_string())
            return instanceMessageError(kWrongType, std::string("\"") + key + "\" is not a string");
        *into = member->get_ref<const std::string&>();
        if (hasControlCharacter(*into))
            return instanceMessageError(kBadText, std::string("\"") + key + "\" holds a control character");
    }
    if (message.verb == InstanceVerb::url && !hasKoScheme(message.argument))
        return instanceMessageError(kBadUrl, "\"url\" needs a ko: URL");
    return message;
}

std::string InstanceMessage::toLine() const {
    nlohmann::ordered_json json;
    json["verb"] = verbName(verb);
    json["argument"] = argument;
    json["activationToken"] = activationToken;
    // Invalid UTF-8 is replaced rather than thrown on: the receiver refuses
    // nothing it would have accepted otherwise.
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace ko
