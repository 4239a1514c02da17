// AES-128 on OpenSSL 3's EVP layer, in CBC and ECB mode.
//
// Key fields: a key text longer than 16 UTF-8 bytes is cut to its first 16
// bytes. Left unchecked, such a text would not fit the field and the cipher
// would run under the untouched all-zero field; the callers in the account
// services are written against the "first 16 bytes" form, and an all-zero key
// is never used: such keys are refused outright.
//
// The cipher runs in one EVP_CipherUpdate over the whole input into an output
// sized input + one block, then EVP_CipherFinal_ex; any failure discards the
// output. Errors are logged without key, vector or data.
#include "Biz/Util/DataAES.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/DataIMNET.h"
#include "platform/Utf16.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace ko {
namespace {

constexpr const char* kDataAESTag = "DataAES";

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<std::string> fail(std::string_view what) {
    LogHelper::logWithLevel(LogHelper::kError, kDataAESTag,
                            std::string("AES-128 failed: ") + std::string(what));
    return std::nullopt;
}

bool isAllZero(const DataAES::Block& block) {
    return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; });
}

// Runs the cipher over the whole input. ecb: no vector; padding: PKCS#7.
std::optional<std::string> runCipher(std::string_view data, int operation, const DataAES::Block& key,
                                     const DataAES::Block* iv, bool padding) {
    if (operation != DataAES::kEncrypt && operation != DataAES::kDecrypt)
        return fail("unknown operation code");
    if (isAllZero(key)) return fail("refused an empty or all-zero key");
    if (data.size() > static_cast<std::size_t>(INT32_MAX) - 16) return fail("input too large");
    const std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return fail("no cipher context");
    const EVP_CIPHER* cipher = iv ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv ? iv->data() : nullptr,
                          operation == DataAES::kEncrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1)
        return fail("cipher set-up");
    std::string out(data.size() + 16, '\0');
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int last = 0;
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), outBytes + written, &last) != 1)
        return fail(padding ? "bad padding or input length" : "input is not whole blocks");
    out.resize(static_cast<std::size_t>(written + last));
    return out;
}

std::optional<std::string> cbcWithTexts(std::string_view data, int operation, std::string_view key,
                                        std::string_view iv, bool padding) {
    const DataAES::Block ivField = DataAES::fieldFromText(iv);
    return runCipher(data, operation, DataAES::fieldFromText(key), &ivField, padding);
}

// Padded Base64 of the standard alphabet and nothing else: no white space,
// length a multiple of four, "=" only as the last one or two characters.
bool isStrictBase64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    for (std::size_t i = 0; i + padding < text.size(); ++i) {
        const char c = text[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '/';
        if (!ok) return false;
    }
    return true;
}

bool isUtf8(std::string_view bytes) {
    return fromUtf16(toUtf16(bytes)) == bytes;
}

}  // namespace

DataAES::Block DataAES::fieldFromText(std::string_view text) {
    Block field{};
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
    return field;
}

std::optional<std::string> DataAES::AES128Operation(std::string_view data, int operation,
                                                    std::string_view key, std::string_view iv) {
    const auto out = cbcWithTexts(data, operation, key, iv, false);
    if (!out) return std::nullopt;
    return DataIMNET::base64Encoded(*out);
}

std::optional<std::string> DataAES::AES128EncryptWithKey(std::string_view data, std::string_view key,
                                                         std::string_view iv) {
    return AES128Operation(data, kEncrypt, key, iv);
}

std::optional<std::string> DataAES::AES128DecryptWithKey(std::string_view data, std::string_view key,
                                                         std::string_view iv) {
    return AES128Operation(data, kDecrypt, key, iv);
}

std::optional<std::string> DataAES::AES128NoBase64Operation(std::string_view data, int operation,
                                                            std::string_view key, std::string_view iv) {
    return cbcWithTexts(data, operation, key, iv, true);
}

std::optional<std::string> DataAES::AES128NoBase64EncryptWithKey(std::string_view data, std::string_view key,
                                                                 std::string_view iv) {
    return AES128NoBase64Operation(data, kEncrypt, key, iv);
}

std::optional<std::string> DataAES::AES128NoBase64DecryptWithKey(std::string_view data, std::string_view key,
                                                                 std::string_view iv) {
    return AES128NoBase64Operation(data, kDecrypt, key, iv);
}

std::optional<std::string> DataAES::AES128NoBase64OperationChar(std::string_view data, int operation,
                                                                const Block& key, const Block& iv) {
    return runCipher(data, operation, key, &iv, true);
}

std::optional<std::string> DataAES::AES128NoBase64EncryptWithCharKey(std::string_view data, const Block& key,
                                                                     const Block& iv) {
    return AES128NoBase64OperationChar(data, kEncrypt, key, iv);
}

std::optional<std::string> DataAES::AES128NoBase64DecryptWithCharKey(std::string_view data, const Block& key,
                                                                     const Block& iv) {
    return AES128NoBase64OperationChar(data, kDecrypt, key, iv);
}

std::optional<std::string> DataAES::AES128_ECBEncryptAndBase64(std::string_view data, std::string_view key) {
    std::string blocks(data);
    blocks.resize((data.size() + 15) / 16 * 16, '\0');
    const auto out = runCipher(blocks, kEncrypt, fieldFromText(key), nullptr, false);
    if (!out) return std::nullopt;
    return DataIMNET::base64Encoded(*out);
}

std::optional<std::string> DataAES::DeBase64AndDecryptAES128_ECB(std::string_view base64Text,
                                                                 std::string_view key) {
    if (!isStrictBase64(base64Text)) return fail("cipher text is not padded Base64");
    const auto plain =
        runCipher(DataIMNET::base64Decoded(base64Text), kDecrypt, fieldFromText(key), nullptr, false);
    if (!plain) return std::nullopt;
    if (!isUtf8(*plain)) return fail("plaintext is not UTF-8");
    const std::size_t first = plain->find_first_not_of('\0');
    if (first == std::string::npos) return std::string();
    const std::size_t last = plain->find_last_not_of('\0');
    return plain->substr(first, last - first + 1);
}

}  // namespace ko
