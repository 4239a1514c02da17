#include "Biz/Util/SecurityHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ko::SecurityHelper;

struct DigestCase {
    std::string text;
    std::string md5;
    std::string sha1;
};

// RFC 1321 appendix A.5 and the FIPS 180 examples (plus well-known values).
TEST(SecurityHelperTest, DigestsReproduceThePublishedTestVectors) {
    const std::string million(1000000, 'a');
    const std::vector<DigestCase> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b",
         "32d10c7b8cf96570ca04ce37f2a19d84240d3a89"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f",
         "761c457bf73b14d27e9e9265c46f4b4dda11f940"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {million, "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const auto& c : cases) {
        const std::string label = c.text.substr(0, 20);
        EXPECT_EQ(SecurityHelper::MD5(c.text), c.md5) << label;
        EXPECT_EQ(SecurityHelper::sha1(c.text), c.sha1) << label;
    }
}

TEST(SecurityHelperTest, EveryUtf8ByteOfNonAsciiTextIsDigested) {
    // "é" as its two UTF-8 bytes C3 A9; digests of those bytes, not of a one-byte Latin-1 form.
    EXPECT_EQ(SecurityHelper::MD5("\xC3\xA9"), "66ddcd97cfdeabb2f6fb8a999b4bc76f");
    EXPECT_NE(SecurityHelper::MD5("\xC3\xA9"), SecurityHelper::MD5("\xE9"));
    EXPECT_EQ(SecurityHelper::sha1("\xE4\xBD\xA0\xE5\xA5\xBD"), "440ee0853ad1e99f962b63e459ef992d7c211722");
}

TEST(SecurityHelperTest, DigestsKeepEmbeddedZeroBytes) {
    const std::string withZero("a\0b", 3);
    EXPECT_NE(SecurityHelper::MD5(withZero), SecurityHelper::MD5("a"));
    EXPECT_EQ(SecurityHelper::MD5(withZero).size(), 32u);
    EXPECT_EQ(SecurityHelper::sha1(withZero).size(), 40u);
}

TEST(SecurityHelperTest, HexTextBecomesBytes) {
    struct Case {
        std::string hex;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Case> cases = {
        {"0a1f", {0x0A, 0x1F}},
        {"abc", {0xAB}},  // a last odd digit is ignored
        {"", {}},
        {"f", {}},
        {"00ff7f80", {0x00, 0xFF, 0x7F, 0x80}},
        {"0A1F", {0x0A, 0x1F}},  // upper-case digits count as their values too
        {"zz1g", {0x00, 0x10}},  // other characters count as 0
    };
    for (const auto& c : cases) EXPECT_EQ(SecurityHelper::hexStringToChar(c.hex), c.bytes) << c.hex;
}

TEST(SecurityHelperTest, DigitValues) {
    const std::string digits = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(SecurityHelper::toChar(digits[i]), i) << digits[i];
    EXPECT_EQ(SecurityHelper::toChar('F'), 15);
    EXPECT_EQ(SecurityHelper::toChar('g'), 0);
    EXPECT_EQ(SecurityHelper::toChar('\0'), 0);
}

}  // namespace
