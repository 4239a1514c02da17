// Digests through OpenSSL's EVP interface (the one that stays supported in
// OpenSSL 3). The digests are of the bytes as given: our strings are UTF-8
// already, so every byte of a non-ASCII character is digested. A digest that
// OpenSSL fails to compute (never seen in practice) answers an empty text and
// is logged, so no caller ever receives a wrong but plausible value.
#include "Biz/Util/SecurityHelper.h"

#include "Biz/Log/LogHelper.h"
#include "platform/Hex.h"

#include <openssl/evp.h>

#include <algorithm>

namespace ko {

namespace {

std::string hexDigest(const EVP_MD* md, std::string_view text, const char* name) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr) != 1) {
        LogHelper::logWithLevel(LogHelper::kError, "SecurityHelper", std::string(name) + " digest failed");
        return {};
    }
    return Hex::encode(digest, length, Hex::kLower);
}

}  // namespace

std::string SecurityHelper::MD5(std::string_view text) {
    return hexDigest(EVP_md5(), text, "MD5");
}

std::string SecurityHelper::sha1(std::string_view text) {
    return hexDigest(EVP_sha1(), text, "SHA-1");
}

std::vector<unsigned char> SecurityHelper::hexStringToChar(std::string_view hex) {
    std::vector<unsigned char> bytes(hex.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(toChar(hex[2 * i]) * 16 + toChar(hex[2 * i + 1]));
    return bytes;
}

int SecurityHelper::toChar(char digit) {
    return std::max(Hex::digitValue(digit), 0);
}

}  // namespace ko
