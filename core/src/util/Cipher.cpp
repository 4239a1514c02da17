// Fixed-key AES-128-CBC for the core's log file and the flat cipher functions,
// on OpenSSL's EVP interface.
//
// The texts are bounded: at most 496 plain bytes in (one padding block more
// makes 512 bytes of cipher text) and at most 992 hexadecimal characters back
// in; longer input is refused with its own code instead of overrunning a
// buffer. Every call works in buffers of its own, so nothing is shared between
// threads but the key, which is read once and never changes. Decryption checks
// the PKCS#7 padding exactly: text that merely ends in bytes resembling padding
// comes back whole, and a damaged last block is an error, not a shortened text.
#include "util/Cipher.h"

#include "platform/Deployment.h"
#include "platform/Hex.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kocore::cipher {
namespace {

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// The process's key pair; read from the deployment on first use.
const std::optional<FixedKey>& processKey() {
    static const std::optional<FixedKey> key = fixedKeyFrom(ko::Deployment::instance());
    return key;
}

// Runs AES-128-CBC over whole blocks without padding; false when OpenSSL
// refuses the key or the data.
bool runCbc(bool encrypt, const FixedKey& key, const unsigned char* in, int length, unsigned char* out) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.key, key.iv, encrypt ? 1 : 0) != 1)
        return false;
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out, &written, in, length) != 1) return false;
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &tail) != 1) return false;
    return written + tail == length;
}

}  // namespace

std::optional<FixedKey> fixedKeyFrom(const ko::Deployment& deployment) {
    const std::optional<std::string> key = deployment.string("kocore.log_key");
    const std::optional<std::string> iv = deployment.string("kocore.log_iv");
    if (!key || !iv || key->size() != kBlockSize || iv->size() != kBlockSize) return std::nullopt;
    FixedKey pair;
    std::memcpy(pair.key, key->data(), kBlockSize);
    std::memcpy(pair.iv, iv->data(), kBlockSize);
    return pair;
}

int aesEncrypt(const void* data, int length, char* out, int capacity) {
    if (!data || !out || capacity <= 0 || length < 0) return 0;
    if (length > kMaxPlainLength) return kCipherInputTooLong;
    const std::optional<FixedKey>& key = processKey();
    const int padded = (length / kBlockSize) * kBlockSize + kBlockSize;
    unsigned char plain[kMaxPlainLength + kBlockSize];
    std::memcpy(plain, data, static_cast<std::size_t>(length));
    std::memset(plain + length, padded - length, static_cast<std::size_t>(padded - length));
    unsigned char encrypted[kMaxPlainLength + kBlockSize];
    if (!key || !runCbc(true, *key, plain, padded, encrypted)) {
        std::fputs("Unable to set encryption key in AES\n", stderr);
        return 0;
    }
    const int fullLength = 2 * padded;
    const int handed = std::min({fullLength, kMaxHexOut, capacity});
    for (int i = 0; i < handed; ++i) {
        const unsigned char byte = encrypted[i / 2];
        out[i] = ko::Hex::digit((i % 2 == 0) ? byte >> 4 : byte & 15, ko::Hex::kLower);
    }
    if (handed < capacity) out[handed] = '\0';
    return fullLength;
}

int aesDecryptBlocks(const unsigned char* in, int length, unsigned char* out) {
    if (length > kMaxHexLength / 2) return kCipherInputTooLong;
    if (!in || !out || length <= 0 || length % kBlockSize != 0) return kCipherNotWholeBlocks;
    const std::optional<FixedKey>& key = processKey();
    if (!key || !runCbc(false, *key, in, length, out)) return kCipherKeyUnavailable;
    return length;
}

int aesDecrypt(const char* hex, int length, char* out, int capacity) {
    if (length > kMaxHexLength) return kCipherInputTooLong;
    if (!hex || !out || length < 2 * kBlockSize || length % (2 * kBlockSize) != 0)
        return kCipherNotWholeBlocks;
    unsigned char encrypted[kMaxHexLength / 2];
    const int bytes = binencode::Change(hex, length, encrypted);
    unsigned char plain[kMaxHexLength / 2];
    const int decrypted = aesDecryptBlocks(encrypted, bytes, plain);
    if (decrypted < 0) return decrypted;
    const int pad = plain[decrypted - 1];
    if (pad < 1 || pad > kBlockSize) return kCipherBadPadding;
    for (int i = decrypted - pad; i < decrypted; ++i)
        if (plain[i] != pad) return kCipherBadPadding;
    const auto* text = reinterpret_cast<const char*>(plain);
    const int textLength = static_cast<int>(strnlen(text, static_cast<std::size_t>(decrypted - pad)));
    if (capacity <= textLength) return 0;
    std::memcpy(out, text, static_cast<std::size_t>(textLength));
    out[textLength] = '\0';
    return textLength;
}

int commonAesEncrypt(const void* data, int length, char* out, int capacity) {
    return aesEncrypt(data, length, out, capacity);
}

int commonAesDecrypt(const char* hex, int length, char* out, int capacity) {
    return aesDecrypt(hex, length, out, capacity);
}

}  // namespace kocore::cipher

namespace kocore::binencode {

int Change(const char* hex, int length, unsigned char* out) {
    if (!hex || !out || length < 2) return 0;
    const auto digit = [](char c) -> int { return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : c - '0'; };
    const int bytes = length / 2;
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(digit(hex[2 * i]) * 16 + digit(hex[2 * i + 1]));
    return bytes;
}

}  // namespace kocore::binencode
