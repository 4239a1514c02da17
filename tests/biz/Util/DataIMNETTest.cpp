#include "Biz/Util/DataIMNET.h"

#include "Biz/Util/MiscHelper.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using ko::DataIMNET;

template <std::size_t N>
std::string hexOf(const std::array<std::uint8_t, N>& bytes) {
    return DataIMNET::hexStringValue(std::string_view(reinterpret_cast<const char*>(bytes.data()), N));
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(DataIMNETTest, DigestsMatchThePublishedVectors) {
    struct Case {
        std::string data;
        const char* md5;
        const char* sha1;
        const char* sha256;
    };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string("\0\xff", 2), "d07d34efac6328007ad67c7e0a985e00",
         "aa3e5dcdd77b153f2e59bd0d8794fde33cb4e486", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(hexOf(DataIMNET::md5Digest(c.data)), c.md5);
        EXPECT_EQ(DataIMNET::MD5(c.data), c.md5);
        EXPECT_EQ(ko::MiscHelper::dataToMd5(c.data), upper(c.md5));
        EXPECT_EQ(hexOf(DataIMNET::sha1Digest(c.data)), c.sha1);
        if (c.sha256) {
            EXPECT_EQ(DataIMNET::sha256(c.data), c.sha256);
            EXPECT_EQ(hexOf(DataIMNET::sha256Digest(c.data)), c.sha256);
        }
    }
}

TEST(DataIMNETTest, HexTextIsTwoLowerCaseDigitsPerByteHighHalfFirst) {
    EXPECT_EQ(DataIMNET::hexStringValue(std::string("\x00\xff", 2)), "00ff");
    EXPECT_EQ(DataIMNET::hexStringValue(""), "");
    EXPECT_EQ(DataIMNET::hexStringValue("\x01\x2a\xA0"), "012aa0");
}

TEST(DataIMNETTest, Base64EncodesTheRfc4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [data, text] : cases) {
        EXPECT_EQ(DataIMNET::base64Encoded(data), text) << data;
        EXPECT_EQ(DataIMNET::base64Decoded(text), data) << text;
    }
}

TEST(DataIMNETTest, Base64ReadingIsLenient) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Zm9v\r\nYmFy", "foobar"},    // line breaks skipped
        {" Z m 9 v\tYg = =", "foob"},  // blanks anywhere
        {"Zm9vYg==Zm9v", "foob"},      // nothing after the first "=" is read
        {"Zm8=garbage", "fo"},
        {"Zm9vYg", "foob"},    // unpadded tail of two values: one byte
        {"Zm9vYmE", "fooba"},  // of three values: two bytes
        {"Zm9vY", "foo"},      // a single value carries no whole byte
        {"Zm9", "fo"},
        {"Z!m@9#v$", "foo"},  // bytes outside the alphabet skipped
        {"=Zm9v", ""},
        {std::string("Zm\0"
                     "9v",
                     5),
         "foo"},
        {"\xff\xfeZm9v", "foo"},
    };
    for (const auto& [text, data] : cases) EXPECT_EQ(DataIMNET::base64Decoded(text), data) << text;
}

TEST(DataIMNETTest, Base64RoundTripsEveryByteAtEveryTailLength) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    for (std::size_t length = 0; length <= all.size(); length += 1 + length / 3) {
        const std::string data = all.substr(0, length);
        const std::string text = DataIMNET::base64Encoded(data);
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(DataIMNET::base64Decoded(text), data) << length;
        std::string unpadded = text.substr(0, text.find('='));
        EXPECT_EQ(DataIMNET::base64Decoded(unpadded), data) << length;
    }
}

}  // namespace
