#include "util/Cipher.h"

#include "platform/Deployment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "support/TestEnvironment.h"

namespace {

using namespace kocore;

std::string encrypt(const std::string& plain) {
    char out[cipher::kMaxHexOut + 1] = {};
    const int full = cipher::aesEncrypt(plain.data(), static_cast<int>(plain.size()), out, sizeof out);
    EXPECT_GT(full, 0);
    return out;
}

// Decrypts hex; the text, or "#<code>" for a result of 0 or less.
std::string decrypt(const std::string& hex, int capacity = 1024) {
    std::string out(static_cast<std::size_t>(capacity), '\x7f');
    const int n = cipher::aesDecrypt(hex.data(), static_cast<int>(hex.size()), out.data(), capacity);
    if (n <= 0) return "#" + std::to_string(n);
    EXPECT_EQ(out[static_cast<std::size_t>(n)], '\0');
    return out.substr(0, static_cast<std::size_t>(n));
}

// Known answers under the test deployment's key "testLogKey-0123!" and vector
// "testLogIv-abcdef", produced with OpenSSL's command line:
//   printf '<plain>' | openssl enc -aes-128-cbc -K 746573744c6f674b65792d3031323321
//       -iv 746573744c6f6749762d616263646566 | xxd -p -c 100
// (the -K and -iv values are the two texts in hexadecimal; one command line).
TEST(CipherTest, MatchesOpenSslCommandLineVectors) {
    struct Case {
        std::string plain;
        std::string hex;
    };
    const Case cases[] = {
        {"Hello, kocore!!", "5f634b986b28290aa7f0c0a18904ea03"},  // 15 bytes: one block
        {"Hello, kocore log file", "d8a91e325255894e5d58bde52671efcce56819d543e28f3c2e4e9aa3ea6a8738"},
        {"0123456789abcdef",
         "67d6ac9701581cb11c10635d6434cbb44ad1aeaaccb7289587cb053cd7efeb2e"},  // + a block of 16s
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(encrypt(c.plain), c.hex);
        EXPECT_EQ(decrypt(c.hex), c.plain);
    }
}

TEST(CipherTest, FullLengthIsReturnedButAt512CharactersAreHandedBack) {
    const std::string piece(256, 'p');
    char out[600];
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(cipher::aesEncrypt(piece.data(), 256, out, sizeof out), 544);
    EXPECT_EQ(std::strlen(out), 512u);

    // Cut to the capacity, without a terminator when there is no room for it.
    char small[10];
    std::memset(small, 'z', sizeof small);
    EXPECT_EQ(cipher::aesEncrypt("abc", 3, small, sizeof small), 32);
    EXPECT_EQ(std::string(small, 10), encrypt("abc").substr(0, 10));

    EXPECT_EQ(cipher::aesEncrypt(std::string(496, 'm').data(), 496, out, sizeof out), 1024);
    EXPECT_EQ(std::strlen(out), 512u);
}

TEST(CipherTest, RefusesInputLongerThanItsBuffers) {
    const std::string tooLong(497, 'x');
    char out[1100];
    EXPECT_EQ(cipher::aesEncrypt(tooLong.data(), 497, out, sizeof out), cipher::kCipherInputTooLong);
    const std::string hex(cipher::kMaxHexLength + 32, 'a');
    EXPECT_EQ(cipher::aesDecrypt(hex.data(), static_cast<int>(hex.size()), out, sizeof out),
              cipher::kCipherInputTooLong);
    EXPECT_EQ(cipher::commonAesEncrypt(tooLong.data(), 497, out, sizeof out), cipher::kCipherInputTooLong);
}

TEST(CipherTest, TextsThatEndLikePaddingComeBackWhole) {
    const std::string texts[] = {
        std::string("abc\x01", 4),
        std::string("xyz\x02\x02", 5),
        std::string(15, '\x10'),
        std::string("ends in sixteens") + std::string(16, '\x10'),
        "a",
        std::string(200, 'q'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        EXPECT_EQ(decrypt(encrypt(text)), text);
        EXPECT_EQ(decrypt(encrypt(text)), text) << "the same record always decodes the same";
    }
}

TEST(CipherTest, DamagedPaddingIsAnErrorNotAShortenedText) {
    // 20 bytes: the last block ends in twelve 0x0c. Flipping bits of the first
    // cipher block's last byte flips the same bits of the padding's last byte.
    const std::string hex = encrypt("twenty bytes of text");
    ASSERT_EQ(hex.size(), 64u);
    for (const char* flipped : {"00", "ff", "1c"}) {  // what the last plain byte becomes
        std::string bad = hex;
        const int original = std::stoi(hex.substr(30, 2), nullptr, 16);
        const int mask = std::stoi(flipped, nullptr, 16) ^ 0x0c;
        char byte[3];
        std::snprintf(byte, sizeof byte, "%02x", original ^ mask);
        bad.replace(30, 2, byte);
        SCOPED_TRACE(flipped);
        EXPECT_EQ(decrypt(bad), "#" + std::to_string(cipher::kCipherBadPadding));
    }
    // A padding byte within range but the run before it broken.
    std::string bad = hex;
    const int original = std::stoi(hex.substr(28, 2), nullptr, 16);
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02x", original ^ 1);
    bad.replace(28, 2, byte);
    EXPECT_EQ(decrypt(bad), "#" + std::to_string(cipher::kCipherBadPadding));
}

TEST(CipherTest, DecryptRefusesWhatIsNotWholeBlocksOrDoesNotFit) {
    const std::string hex = encrypt("Hello, kocore!!");
    EXPECT_EQ(decrypt(hex.substr(0, 30)), "#" + std::to_string(cipher::kCipherNotWholeBlocks));
    EXPECT_EQ(decrypt(hex + "0"), "#" + std::to_string(cipher::kCipherNotWholeBlocks));
    EXPECT_EQ(decrypt(""), "#" + std::to_string(cipher::kCipherNotWholeBlocks));
    EXPECT_EQ(decrypt(hex, 15), "#0") << "15 characters need 16 bytes with the zero";
    EXPECT_EQ(decrypt(hex, 16), "Hello, kocore!!");
    char out[16];
    EXPECT_EQ(cipher::aesDecrypt(nullptr, 32, out, sizeof out), cipher::kCipherNotWholeBlocks);
    EXPECT_EQ(cipher::aesEncrypt(nullptr, 3, out, sizeof out), 0);
    EXPECT_EQ(cipher::aesEncrypt("abc", 3, nullptr, 16), 0);
}

TEST(CipherTest, ChangeReadsOnlyLowercaseHexDigits) {
    struct Case {
        std::string hex;
        std::string bytes;
    };
    const Case cases[] = {
        {"0a", "\x0a"},
        {"0A", "\x11"},  // "A" reads as 17: capitals are not digits
        {"ff00", std::string("\xff\x00", 2)},
        {"abc", "\xab"},  // an odd last character is ignored
        {"f", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        unsigned char out[8] = {};
        const int n = binencode::Change(c.hex.data(), static_cast<int>(c.hex.size()), out);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<std::size_t>(n)), c.bytes);
    }
    unsigned char out[1];
    EXPECT_EQ(binencode::Change(nullptr, 2, out), 0);
    EXPECT_EQ(binencode::Change("00", 2, nullptr), 0);
}

TEST(CipherTest, KeyComesFromTheDeploymentAsTwoSixteenByteTexts) {
    const auto key = cipher::fixedKeyFrom(
        ko::Deployment::fromText(R"({"kocore":{"log_key":"0123456789abcdef","log_iv":"fedcba9876543210"}})"));
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key->key), 16), "0123456789abcdef");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(key->iv), 16), "fedcba9876543210");

    const char* unusable[] = {
        R"({})",
        R"({"kocore":{"log_key":"0123456789abcdef"}})",
        R"({"kocore":{"log_key":"0123456789abcde","log_iv":"fedcba9876543210"}})",
        R"({"kocore":{"log_key":"0123456789abcdef","log_iv":"fedcba98765432100"}})",
        R"({"kocore":{"log_key":12,"log_iv":"fedcba9876543210"}})",
    };
    for (const char* text : unusable) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(cipher::fixedKeyFrom(ko::Deployment::fromText(text)).has_value());
    }
}

// The process key is read once, so the missing-key path runs in a fresh child
// process that points the settings at a file without a key.
TEST(CipherTest, MissingKeyIsReportedAndEncryptsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path file = kotest::dataRoot() / "no-key.json";
    std::ofstream(file) << R"({"kocore":{"log_key":"short"}})";
    EXPECT_EXIT(
        {
            setenv(ko::Deployment::kFileEnv, file.c_str(), 1);
            char out[64];
            const int encrypted = cipher::aesEncrypt("abc", 3, out, sizeof out);
            const int decrypted = cipher::aesDecrypt("5f634b986b28290aa7f0c0a18904ea03", 32, out, sizeof out);
            std::exit(encrypted == 0 && decrypted == cipher::kCipherKeyUnavailable ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Unable to set encryption key in AES");
}

}  // namespace
