// Hexadecimal text and MD5 digests. The writers size their output once and
// fill it in place; the digest is a one-shot call of OpenSSL's EVP interface,
// the one that stays supported in OpenSSL 3.
#include "platform/Hex.h"

#include <openssl/evp.h>

namespace ko {

namespace {

// Writes the 2 * length digits of the bytes at data to out.
void writeHexDigits(char* out, const void* data, std::size_t length, Hex::Case letters) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        *out++ = Hex::digit(bytes[i] >> 4, letters);
        *out++ = Hex::digit(bytes[i] & 15, letters);
    }
}

}  // namespace

void Hex::append(std::string& out, const void* data, std::size_t length, Case letters) {
    const std::size_t at = out.size();
    out.resize(at + 2 * length);
    writeHexDigits(out.data() + at, data, length, letters);
}

std::string Hex::encode(const void* data, std::size_t length, Case letters) {
    std::string out(2 * length, '\0');
    writeHexDigits(out.data(), data, length, letters);
    return out;
}

bool Hex::decodeTo(std::string_view text, unsigned char* out, Accept accepted) {
    if (text.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
        const int high = digitValue(text[2 * i], accepted);
        const int low = digitValue(text[2 * i + 1], accepted);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

std::optional<std::string> Hex::decode(std::string_view text, Accept accepted) {
    std::string out(text.size() / 2, '\0');
    if (!decodeTo(text, reinterpret_cast<unsigned char*>(out.data()), accepted)) return std::nullopt;
    return out;
}

std::optional<std::string> Hex::md5(const void* data, std::size_t length, Case letters) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(data, length, digest, &digestLength, EVP_md5(), nullptr) != 1) return std::nullopt;
    return encode(digest, digestLength, letters);
}

}  // namespace ko
