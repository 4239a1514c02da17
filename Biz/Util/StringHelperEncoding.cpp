// StringHelper's digests and encodings: MD5, Base64, URL percent-coding, XML
// and HTML entities, tag removal. Digests use OpenSSL; everything else is a
// byte-level scan of the UTF-8 form, which is safe because every byte looked
// for is ASCII and never occurs inside a multi-byte sequence.
#include "Biz/Util/StringHelper.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/UnicodeText.h"
#include "Biz/Util/XmlEntityDecoder.h"
#include "platform/Hex.h"
#include "platform/Utf16.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>

namespace ko {
namespace {

constexpr const char* kStringHelperEncodingTag = "StringHelper";

void replaceAllIn(std::string& text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Decodes Base64 symbols (no padding, no other characters). A final group of
// one symbol, or leftover bits that are not zero, is not Base64.
std::optional<std::string> decodeSymbols(std::string_view symbols) {
    if (symbols.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (char c : symbols) {
        const int value = base64Value(c);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            out.push_back(static_cast<char>((bits >> bitCount) & 0xFF));
        }
    }
    if ((bits & ((1u << bitCount) - 1)) != 0) return std::nullopt;
    return out;
}

// Symbols, then up to two "=" that complete the last group of four.
std::optional<std::string> decodeCanonicalBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    return decodeSymbols(text.substr(0, text.size() - padding));
}

// White space and line breaks skipped; padding optional but, when present,
// only at the end.
std::optional<std::string> decodeTolerantBase64(std::string_view text) {
    std::string symbols;
    std::size_t padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding > 0) return std::nullopt;
        symbols.push_back(c);
    }
    if (padding > 2 || (padding > 0 && (symbols.size() + padding) % 4 != 0)) return std::nullopt;
    return decodeSymbols(symbols);
}

// Percent-decoding; nothing for a malformed escape or a result that is not UTF-8.
std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        const int high = i + 2 < text.size() ? Hex::digitValue(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? Hex::digitValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    if (!UnicodeText::isValidUtf8(out)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> StringHelper::MD5(std::string_view text) {
    if (text.empty()) return std::nullopt;
    text = text.substr(0, text.find('\0'));
    return Hex::md5(text, Hex::kLower);
}

std::string StringHelper::MD5FromFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    bool ok = file.is_open() && context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1;
    std::array<char, 2048> piece;
    while (ok && file) {
        file.read(piece.data(), piece.size());
        ok = !file.bad() &&
             EVP_DigestUpdate(context.get(), piece.data(), static_cast<std::size_t>(file.gcount())) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ok || EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        LogHelper::logWithLevel(LogHelper::kInfo, kStringHelperEncodingTag, "无法读取到文件内容");
        return {};
    }
    return Hex::encode(digest, length, Hex::kLower);
}

std::string StringHelper::encodeBase64(std::string_view text) {
    const std::string bytes = fromUtf16(toUtf16(text));
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> StringHelper::decodeBase64(std::string_view text) {
    std::optional<std::string> bytes = decodeTolerantBase64(text);
    if (!bytes) {
        LogHelper::logWithLevel(LogHelper::kWarning, kStringHelperEncodingTag,
                                "decodeBase64: not Base64, trying the strict decoder");
        bytes = decodeCanonicalBase64(text);
    }
    if (!bytes || !UnicodeText::isValidUtf8(*bytes)) return std::nullopt;
    return bytes;
}

std::string StringHelper::stringByEncodingURLFormat(std::string_view text) {
    if (!UnicodeText::isValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (UnicodeText::isAsciiLetterOrDigit(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            Hex::appendByte(out, byte, Hex::kUpper);
        }
    }
    return out;
}

std::optional<std::string> StringHelper::stringByDecodingURLFormat(std::string_view text) {
    std::string spaced(text);
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return percentDecode(spaced);
}

std::string StringHelper::stringByEncodingXMLEntities(std::string_view text) {
    std::string out(text);
    replaceAllIn(out, "&", "&amp;");
    replaceAllIn(out, "'", "&apos;");
    replaceAllIn(out, "\"", "&quot;");
    replaceAllIn(out, "<", "&lt;");
    replaceAllIn(out, ">", "&gt;");
    return out;
}

std::string StringHelper::stringByEncodingXMLEntities_forCloudNote(std::string_view text) {
    std::string out = stringByEncodingXMLEntities(text);
    replaceAllIn(out, "\n", "<br/>");
    return out;
}

std::string StringHelper::stringByDecodingXMLEntities(std::string_view text) {
    return XmlEntityDecoder::decode(text, XmlEntityDecoder::Dialect::kStrict);
}

std::string StringHelper::stringByDecodeHtml(std::string_view text) {
    std::string out(text);
    replaceAllIn(out, "&apos;", "'");
    replaceAllIn(out, "&quot;", "\"");
    replaceAllIn(out, "&lt;", "<");
    replaceAllIn(out, "&gt;", ">");
    replaceAllIn(out, "&amp;", "&");
    replaceAllIn(out, "&nbsp;", " ");
    return out;
}

std::string StringHelper::removeHtml(std::string_view text) {
    // The scan walks the input; removals apply to the result, every occurrence
    // of each tag text at once.
    std::string result(text);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('<', pos);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('>', open);
        const std::size_t end = close == std::string_view::npos ? text.size() : close;
        std::string tag(text.substr(open, end - open));
        tag.push_back('>');
        replaceAllIn(result, tag, "");
        pos = end;
    }
    return result;
}

}  // namespace ko
