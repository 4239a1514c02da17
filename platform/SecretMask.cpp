// A single forward scan: at every word that names a secret field, look at the
// punctuation after it to learn the form (attribute, element, header, pair,
// JSON member) and replace the value up to where that form ends it. Masking a
// little too much is acceptable; letting a secret through is not.
#include "platform/SecretMask.h"

#include "platform/Hex.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ko {
namespace {

constexpr std::array<std::string_view, 28> kSecretNames = {
    "password", "passwd",    "pwd",        "new_password", "old_password", "ztuss",         "ztuss_login",
    "ptoken",   "stoken",    "kouss",      "ko_token",     "acc_token",    "access_token",  "refresh_token",
    "token",    "sessionid", "session_id", "cookie",       "set-cookie",   "authorization", "key",
    "aes_key",  "user_key",  "userkey",    "session_key",  "secret",       "s4seed",        "x-proxy-sign",
};

// Any name ending in one of these is a secret too ("userPassword",
// "csrf_token", "X-Auth-Token"); "passwordHint" or "tokenType" are not.
constexpr std::array<std::string_view, 3> kSecretSuffixes = {"password", "passwd", "token"};

bool equalsLower(std::string_view lower, std::string_view text) {
    return lower.size() == text.size() &&
           std::equal(lower.begin(), lower.end(), text.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Index just past the value that starts at pos and ends before any of stops.
std::size_t valueEnd(std::string_view text, std::size_t pos, std::string_view stops) {
    while (pos < text.size() && stops.find(text[pos]) == std::string_view::npos) ++pos;
    return pos;
}

// Index of the closing quote of a quoted value starting after the opening one.
std::size_t quotedEnd(std::string_view text, std::size_t pos, char quote) {
    while (pos < text.size() && text[pos] != quote) {
        if (text[pos] == '\\' && quote == '"' && pos + 1 < text.size()) ++pos;
        ++pos;
    }
    return pos;
}

}  // namespace

std::string SecretMask::fingerprint(const void* data, std::size_t length) {
    return Hex::md5(data, length, Hex::kUpper).value_or(std::string());
}

bool SecretMask::isSecretName(std::string_view name) {
    return std::any_of(kSecretNames.begin(), kSecretNames.end(),
                       [&](std::string_view secret) { return equalsLower(secret, name); }) ||
           std::any_of(kSecretSuffixes.begin(), kSecretSuffixes.end(), [&](std::string_view suffix) {
               return name.size() > suffix.size() &&
                      equalsLower(suffix, name.substr(name.size() - suffix.size()));
           });
}

std::string SecretMask::redact(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const bool startsWord = isNameChar(text[pos]) && (pos == 0 || !isNameChar(text[pos - 1]));
        if (!startsWord) {
            out += text[pos++];
            continue;
        }
        std::size_t nameEnd = pos;
        while (nameEnd < text.size() && isNameChar(text[nameEnd])) ++nameEnd;
        out.append(text.substr(pos, nameEnd - pos));
        const bool secret = isSecretName(text.substr(pos, nameEnd - pos));
        const bool afterOpenTag = pos > 0 && text[pos - 1] == '<';
        const bool afterQuote = pos > 0 && text[pos - 1] == '"';
        pos = nameEnd;
        if (!secret) continue;

        // Copies the punctuation between the name and its value, then masks the
        // value [valueStart, valueStop) when it is not empty.
        const auto mask = [&](std::size_t valueStart, std::size_t valueStop) {
            out.append(text.substr(pos, valueStart - pos));
            if (valueStop > valueStart) out += kMasked;
            pos = valueStop;
        };

        if (afterOpenTag) {  // <name ...>value</name>
            const std::size_t close = text.find('>', pos);
            if (close == std::string_view::npos || (close > 0 && text[close - 1] == '/')) continue;
            mask(close + 1, valueEnd(text, close + 1, "<"));
            continue;
        }
        std::size_t p = pos;
        if (afterQuote && p < text.size() && text[p] == '"') ++p;  // JSON member name
        while (p < text.size() && isBlank(text[p])) ++p;
        if (p >= text.size()) continue;
        const char sep = text[p];
        if (sep != '=' && sep != ':') continue;
        ++p;
        while (p < text.size() && isBlank(text[p])) ++p;
        if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
            const char quote = text[p];
            mask(p + 1, quotedEnd(text, p + 1, quote));
        } else if (sep == '=') {
            mask(p, valueEnd(text, p, ";& \t\r\n,\"'<>"));
        } else if (afterQuote) {  // unquoted JSON value: number, literal
            mask(p, valueEnd(text, p, ",}] \t\r\n"));
        } else {  // header line: the rest of the line
            mask(p, valueEnd(text, p, "\r\n"));
        }
    }
    return out;
}

}  // namespace ko
