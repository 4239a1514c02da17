#include "Biz/Util/DataAES.h"

#include "Biz/Util/DataIMNET.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using ko::DataAES;
using ko::DataIMNET;

std::string unhex(std::string_view hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

DataAES::Block blockOf(std::string_view bytes) {
    DataAES::Block block{};
    std::copy_n(bytes.begin(), 16, block.begin());
    return block;
}

// NIST SP 800-38A, F.1.1 and F.2.1 (AES-128, ECB and CBC).
const std::string kKey = unhex("2b7e151628aed2a6abf7158809cf4f3c");
const std::string kIv = unhex("000102030405060708090a0b0c0d0e0f");
const std::string kPlain = unhex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kCbc = unhex(
    "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
    "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
const std::string kEcb = unhex(
    "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
    "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");

TEST(DataAESTest, CbcMatchesTheNistVectors) {
    EXPECT_EQ(DataAES::AES128EncryptWithKey(kPlain, kKey, kIv), DataIMNET::base64Encoded(kCbc));
    EXPECT_EQ(DataAES::AES128DecryptWithKey(kCbc, kKey, kIv), DataIMNET::base64Encoded(kPlain));
    EXPECT_EQ(DataAES::AES128Operation(kPlain, DataAES::kEncrypt, kKey, kIv), DataIMNET::base64Encoded(kCbc));

    // With PKCS#7 the NIST blocks come first, then one block of padding.
    const auto padded = DataAES::AES128NoBase64EncryptWithKey(kPlain, kKey, kIv);
    ASSERT_TRUE(padded);
    ASSERT_EQ(padded->size(), 80u);
    EXPECT_EQ(padded->substr(0, 64), kCbc);
    EXPECT_EQ(DataAES::AES128NoBase64EncryptWithCharKey(kPlain, blockOf(kKey), blockOf(kIv)), padded);
    EXPECT_EQ(DataAES::AES128NoBase64DecryptWithKey(*padded, kKey, kIv), kPlain);
    EXPECT_EQ(DataAES::AES128NoBase64DecryptWithCharKey(*padded, blockOf(kKey), blockOf(kIv)), kPlain);
    // The added block deciphers to sixteen bytes of 16.
    const auto raw = DataAES::AES128DecryptWithKey(*padded, kKey, kIv);
    ASSERT_TRUE(raw);
    EXPECT_EQ(DataIMNET::base64Decoded(*raw).substr(64), std::string(16, '\x10'));
}

TEST(DataAESTest, EcbMatchesTheNistVectors) {
    EXPECT_EQ(DataAES::AES128_ECBEncryptAndBase64(kPlain, kKey), DataIMNET::base64Encoded(kEcb));
}

TEST(DataAESTest, PaddingDecidesTheOutputLength) {
    struct Case {
        std::size_t input;
        std::optional<std::size_t> unpadded;  // CBC without padding (Base64 text length)
        std::size_t padded;                   // CBC with PKCS#7
        std::size_t ecbText;                  // ECB zero-filled, Base64 text length
    };
    const std::vector<Case> cases = {
        {0, 0, 16, 0},    {1, std::nullopt, 16, 24},  {15, std::nullopt, 16, 24},
        {16, 24, 32, 24}, {17, std::nullopt, 32, 44}, {32, 44, 48, 44},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string data(c.input, 'p');
        const auto unpadded = DataAES::AES128EncryptWithKey(data, "key", "iv");
        EXPECT_EQ(unpadded ? std::optional(unpadded->size()) : std::nullopt, c.unpadded);
        const auto padded = DataAES::AES128NoBase64EncryptWithKey(data, "key", "iv");
        ASSERT_TRUE(padded);
        EXPECT_EQ(padded->size(), c.padded);
        EXPECT_EQ(DataAES::AES128NoBase64DecryptWithKey(*padded, "key", "iv"), data);
        const auto ecb = DataAES::AES128_ECBEncryptAndBase64(data, "key");
        ASSERT_TRUE(ecb);
        EXPECT_EQ(ecb->size(), c.ecbText);
    }
}

TEST(DataAESTest, KeyTextsFillASixteenByteField) {
    const std::string data(32, 'd');
    const auto withText = [&](std::string_view key) {
        return DataAES::AES128NoBase64EncryptWithKey(data, key, "");
    };
    const auto withBlock = [&](std::string bytes) {
        bytes.resize(16, '\0');
        return DataAES::AES128NoBase64EncryptWithCharKey(data, blockOf(bytes), DataAES::Block{});
    };
    // Five characters: those bytes and eleven zero bytes; a missing vector is zeros.
    EXPECT_EQ(withText("abcde"), withBlock("abcde"));
    // Longer than 16 bytes: the first 16 bytes, never the all-zero field.
    EXPECT_EQ(withText("0123456789abcdefXYZW"), withBlock("0123456789abcdef"));
    EXPECT_EQ(withText("0123456789abcdefXYZW"), withText("0123456789abcdef"));
    // UTF-8 bytes, cut by bytes.
    EXPECT_EQ(withText("密钥密钥密钥"), withBlock(std::string("密钥密钥密钥").substr(0, 16)));
    EXPECT_NE(withText("abcde"), withText("abcdf"));
}

TEST(DataAESTest, FailuresGiveNothingAndOneLogLine) {
    kotest::LogCapture log;
    const std::string block(16, 'b');
    // A block whose last plaintext byte is 0 can never carry valid PKCS#7 padding.
    const auto badPadding =
        DataIMNET::base64Decoded(*DataAES::AES128EncryptWithKey(std::string(16, '\0'), "k", ""));
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"CBC input not whole blocks", DataAES::AES128EncryptWithKey(std::string(15, 'x'), "k", "")},
        {"CBC decryption not whole blocks", DataAES::AES128DecryptWithKey(std::string(17, 'x'), "k", "")},
        {"PKCS#7 decryption not whole blocks",
         DataAES::AES128NoBase64DecryptWithKey(std::string(15, 'x'), "k", "")},
        {"PKCS#7 decryption of nothing", DataAES::AES128NoBase64DecryptWithKey("", "k", "")},
        {"wrong padding", DataAES::AES128NoBase64DecryptWithKey(badPadding, "k", "")},
        {"unknown operation", DataAES::AES128NoBase64Operation(block, 2, "k", "")},
        {"empty key", DataAES::AES128NoBase64EncryptWithKey(block, "", "iv")},
        {"all-zero key", DataAES::AES128NoBase64EncryptWithKey(block, std::string(3, '\0'), "iv")},
        {"all-zero raw key",
         DataAES::AES128NoBase64EncryptWithCharKey(block, DataAES::Block{}, DataAES::Block{})},
        {"ECB with empty key", DataAES::AES128_ECBEncryptAndBase64(block, "")},
    };
    for (const auto& [what, result] : cases) EXPECT_FALSE(result) << what;
    EXPECT_EQ(log.errorsContaining("AES-128 failed"), static_cast<int>(cases.size()));
}

TEST(DataAESTest, EcbRoundTripsUtf8TextWithoutTheAddedZeros) {
    const std::vector<std::string> texts = {
        "",
        "a",
        "exactly sixteen!",
        "seventeen bytes!!",
        "口令: pässwörd 😀",
        std::string(100, 'z'),
        std::string("in\0side", 7),  // zero bytes inside the text stay
    };
    for (const auto& text : texts) {
        const auto cipher = DataAES::AES128_ECBEncryptAndBase64(text, "mailbox-key-20-chars");
        ASSERT_TRUE(cipher) << text;
        EXPECT_EQ(DataAES::DeBase64AndDecryptAES128_ECB(*cipher, "mailbox-key-20-chars"), text) << text;
    }
    // Zero characters at either end belong to the padding.
    const auto framed = DataAES::AES128_ECBEncryptAndBase64(std::string("\0\0abc\0", 6), "k");
    EXPECT_EQ(DataAES::DeBase64AndDecryptAES128_ECB(*framed, "k"), "abc");
}

TEST(DataAESTest, EcbDecryptionRefusesWhatItCannotRead) {
    kotest::LogCapture log;
    const auto notUtf8 = DataAES::AES128_ECBEncryptAndBase64("\xff\xfe", "k");
    const auto valid = *DataAES::AES128_ECBEncryptAndBase64("text", "k");
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not UTF-8", *notUtf8},
        {"unpadded Base64", valid.substr(0, valid.size() - 2)},
        {"line break inside", valid.substr(0, 8) + "\n" + valid.substr(8)},
        {"characters outside the alphabet", "Zm9v!mFy"},
        {"padding in the middle", "Zm==Zm9v"},
        {"not whole blocks", "Zm9v"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_FALSE(DataAES::DeBase64AndDecryptAES128_ECB(text, "k")) << what;
    EXPECT_EQ(DataAES::DeBase64AndDecryptAES128_ECB("", "k"), "");
}

}  // namespace
