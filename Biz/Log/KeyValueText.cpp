// The KEY=value reader. Splitting counts every occurrence of the separator, so
// "VERIFY_BOX=a=b" has three parts and is dropped rather than cut at the first
// "=": the file format has no escaping, and a guessed cut could turn a value
// into something the writer never meant.
#include "Biz/Log/KeyValueText.h"

#include <string>
#include <vector>

namespace ko {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string normaliseLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) break;
        parts.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

bool startsWithLatinLetter(std::string_view key) {
    char c = key.front();
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return c >= 'a' && c <= 'z';
}

}  // namespace

nlohmann::ordered_json KeyValueText::decode(std::string_view text, std::string_view separator) {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    if (separator.empty()) return result;
    std::string normalised = normaliseLineEnds(text);
    for (std::string_view line : split(normalised, "\n")) {
        if (line.empty()) continue;
        auto parts = split(line, separator);
        if (parts.size() != 2) continue;
        std::string_view key = trim(parts[0]);
        std::string_view value = trim(parts[1]);
        if (key.empty() || value.empty() || !startsWithLatinLetter(key)) continue;
        result[std::string(key)] = std::string(value);
    }
    return result;
}

}  // namespace ko
