// One scanner for both entity dialects. It works on the UTF-8 bytes directly:
// every byte it looks for ("&", "#", digits, delimiters) is ASCII, and ASCII
// bytes never occur inside a multi-byte UTF-8 sequence, so copying the bytes
// between them keeps every other character intact.
#include "Biz/Util/XmlEntityDecoder.h"

#include "Biz/Log/LogHelper.h"
#include "platform/Hex.h"

#include <array>
#include <cstdint>
#include <utility>

namespace ko {
namespace {

struct NamedEntity {
    std::string_view name;
    std::string_view replacement;
};

constexpr std::array<NamedEntity, 6> kNamedEntities{{
    {"&amp;", "&"},
    {"&apos;", "'"},
    {"&quot;", "\""},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&#x2F;", "/"},  // lenient dialect only
}};

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWith(std::string_view text, std::string_view head, bool ignoreCase) {
    if (text.size() < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i) {
        const char a = ignoreCase ? asciiLower(text[i]) : text[i];
        const char b = ignoreCase ? asciiLower(head[i]) : head[i];
        if (a != b) return false;
    }
    return true;
}

int digitValue(char c, bool hex) {
    if (hex) return Hex::digitValue(c);
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool isScalarValue(std::uint64_t code) {
    return code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// Handles the numeric reference whose "&#" starts at `at`; appends its result
// and returns the position after what it used.
std::size_t decodeNumeric(std::string_view text, std::size_t at, XmlEntityDecoder::Dialect dialect,
                          std::string& out) {
    const bool lenient = dialect == XmlEntityDecoder::Dialect::kLenient;
    std::size_t pos = at + 2;
    const bool hex = pos < text.size() && (text[pos] == 'x' || (lenient && text[pos] == 'X'));
    if (hex) ++pos;
    const std::size_t digitsStart = pos;
    std::uint64_t code = 0;
    for (; pos < text.size() && digitValue(text[pos], hex) >= 0; ++pos) {
        if (code <= 0x10FFFF)
            code = code * (hex ? 16 : 10) + static_cast<unsigned>(digitValue(text[pos], hex));
    }
    if (pos > digitsStart) {
        if (!isScalarValue(code)) {
            out.append(text.substr(at, pos - at));  // kept as written; a ";" after it is copied too
            return pos;
        }
        appendUtf8(out, code);
        return (pos < text.size() && text[pos] == ';') ? pos + 1 : pos;
    }
    // No number: keep the reference as it was, up to the next delimiter.
    std::size_t end = text.find_first_of(" \t\n\r;", pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view written = text.substr(at, end - at);
    out.append(written);
    if (!lenient)
        LogHelper::logWithLevel(LogHelper::kWarning, "XmlEntityDecoder",
                                "Expected numeric character entity but got " + std::string(written) + ";");
    return end;
}

}  // namespace

std::string XmlEntityDecoder::decode(std::string_view text, Dialect dialect) {
    const bool lenient = dialect == Dialect::kLenient;
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t pos = 0;
    while (amp != std::string_view::npos) {
        out.append(text.substr(pos, amp - pos));
        const std::string_view rest = text.substr(amp);
        pos = std::string_view::npos;
        for (std::size_t i = 0; i < kNamedEntities.size() - (lenient ? 0 : 1); ++i) {
            if (startsWith(rest, kNamedEntities[i].name, lenient)) {
                out.append(kNamedEntities[i].replacement);
                pos = amp + kNamedEntities[i].name.size();
                break;
            }
        }
        if (pos == std::string_view::npos) {
            if (startsWith(rest, "&#", false)) {
                pos = decodeNumeric(text, amp, dialect, out);
            } else {
                out.push_back('&');
                pos = amp + 1;
            }
        }
        amp = text.find('&', pos);
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace ko
