// Percent-encoding for URLs. Encoding works byte by byte on the UTF-8 form,
// so every non-ASCII character comes out as its escaped UTF-8 bytes. Decoding
// is all-or-nothing: one malformed escape or one ill-formed UTF-8 sequence
// leaves the text as it was, so a caller never sees half-decoded text.
#include "Biz/Util/NSStringEncodingAdditions.h"

#include "Biz/Util/UnicodeText.h"
#include "platform/Hex.h"
#include "platform/Utf16.h"

#include <array>

namespace ko {
namespace {

constexpr std::string_view kUrlAllowedMarks = "-_.!~*();/?:@&=+$,";

struct EscapeEntry {
    std::string_view escape;
    char character;
};

constexpr std::array<EscapeEntry, 30> kKnownEscapes{{
    {"%21", '!'},  {"%22", '"'}, {"%23", '#'}, {"%24", '$'}, {"%25", '%'},  {"%26", '&'},
    {"%27", '\''}, {"%28", '('}, {"%29", ')'}, {"%2A", '*'}, {"%2B", '+'},  {"%2C", ','},
    {"%2D", '-'},  {"%2E", '.'}, {"%2F", '/'}, {"%3A", ':'}, {"%3B", ';'},  {"%3C", '<'},
    {"%3D", '='},  {"%3E", '>'}, {"%40", '@'}, {"%5B", '['}, {"%5C", '\\'}, {"%5D", ']'},
    {"%5E", '^'},  {"%5F", '_'}, {"%7B", '{'}, {"%7C", '|'}, {"%7D", '}'},  {"%7E", '~'},
}};

}  // namespace

std::string NSStringEncodingAdditions::encodeString(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = byte < 0x80 && (UnicodeText::isAsciiLetterOrDigit(byte) ||
                                          kUrlAllowedMarks.find(c) != std::string_view::npos);
        if (keep) {
            out.push_back(c);
        } else {
            out.push_back('%');
            Hex::appendByte(out, byte, Hex::kUpper);
        }
    }
    return out;
}

std::string NSStringEncodingAdditions::decodeString(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        const int high = i + 2 < text.size() ? Hex::digitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? Hex::digitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::string(text);
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return UnicodeText::isValidUtf8(out) ? out : std::string(text);
}

TextRange NSStringEncodingAdditions::findSpecialChar(std::string_view text, std::string_view part) {
    if (part.empty()) return {};
    const std::size_t at = text.find(part);
    if (at == std::string_view::npos) return {};
    return {utf16Length(text.substr(0, at)), utf16Length(part)};
}

std::string NSStringEncodingAdditions::decodeSomeCharInEncodeStringWithArray(
    std::string_view text, const std::vector<std::string>& escapes) {
    std::string out(text);
    for (const std::string& escape : escapes) out = decodeSomeCharInEncodeStringWithString(out, escape);
    return out;
}

std::string NSStringEncodingAdditions::decodeSomeCharInEncodeStringWithString(std::string_view text,
                                                                              std::string_view escape) {
    for (const EscapeEntry& entry : kKnownEscapes) {
        if (entry.escape != escape) continue;
        std::string out;
        out.reserve(text.size());
        std::size_t pos = 0;
        for (std::size_t at; (at = text.find(escape, pos)) != std::string_view::npos;
             pos = at + escape.size()) {
            out.append(text.substr(pos, at - pos));
            out.push_back(entry.character);
        }
        out.append(text.substr(pos));
        return out;
    }
    return std::string(text);
}

}  // namespace ko
