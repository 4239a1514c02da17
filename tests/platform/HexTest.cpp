#include "platform/Hex.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using ko::Hex;

std::string allByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

TEST(HexTest, EncodesTwoDigitsPerByteHighHalfFirst) {
    struct Case {
        std::string bytes;
        std::string lower;
        std::string upper;
    };
    const Case cases[] = {
        {"", "", ""},
        {std::string(1, '\0'), "00", "00"},
        {"\x01\x23\x45\x67\x89\xab\xcd\xef", "0123456789abcdef", "0123456789ABCDEF"},
        {"\xff\x0f\xf0", "ff0ff0", "FF0FF0"},
        {"abc", "616263", "616263"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lower);
        EXPECT_EQ(Hex::encode(c.bytes, Hex::kLower), c.lower);
        EXPECT_EQ(Hex::encode(c.bytes, Hex::kUpper), c.upper);
        std::string appended = "x";
        Hex::append(appended, c.bytes.data(), c.bytes.size(), Hex::kUpper);
        EXPECT_EQ(appended, "x" + c.upper);
        std::string byByte;
        for (char b : c.bytes) Hex::appendByte(byByte, static_cast<unsigned char>(b), Hex::kLower);
        EXPECT_EQ(byByte, c.lower);
    }
}

TEST(HexTest, DigitsOfEveryValue) {
    for (unsigned v = 0; v < 16; ++v) {
        SCOPED_TRACE(v);
        const char lower = Hex::digit(v, Hex::kLower);
        const char upper = Hex::digit(v, Hex::kUpper);
        EXPECT_EQ(lower, "0123456789abcdef"[v]);
        EXPECT_EQ(upper, "0123456789ABCDEF"[v]);
        EXPECT_EQ(Hex::digitValue(lower), static_cast<int>(v));
        EXPECT_EQ(Hex::digitValue(upper), static_cast<int>(v));
        EXPECT_EQ(Hex::digitValue(upper, Hex::kLowerOnly), v < 10 ? static_cast<int>(v) : -1);
    }
    for (char c : std::string_view("gG/:@`xX \0\xff", 12)) EXPECT_EQ(Hex::digitValue(c), -1) << int(c);
}

TEST(HexTest, AllByteValuesRoundTripInBothCases) {
    const std::string bytes = allByteValues();
    for (Hex::Case letters : {Hex::kLower, Hex::kUpper}) {
        const std::string text = Hex::encode(bytes, letters);
        ASSERT_EQ(text.size(), 512u);
        EXPECT_EQ(Hex::decode(text), bytes);
        unsigned char out[256];
        ASSERT_TRUE(Hex::decodeTo(text, out));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), sizeof out), bytes);
    }
    EXPECT_EQ(Hex::decode(Hex::encode(bytes, Hex::kLower), Hex::kLowerOnly), bytes);
    EXPECT_EQ(Hex::decode("aB0f"), std::string("\xab\x0f"));
    EXPECT_EQ(Hex::decode(""), std::string());
}

TEST(HexTest, RefusesTextThatIsNotWholeBytesOfDigits) {
    struct Case {
        std::string text;
        Hex::Accept accepted;
    };
    const Case cases[] = {
        {"0", Hex::kAnyCase},     {"abc", Hex::kAnyCase},  {"0g", Hex::kAnyCase},
        {"g0", Hex::kAnyCase},    {"0x1f", Hex::kAnyCase}, {"12 34", Hex::kAnyCase},
        {"1234 ", Hex::kAnyCase}, {"-1", Hex::kAnyCase},   {std::string("0\0", 2), Hex::kAnyCase},
        {"0A", Hex::kLowerOnly},  {"Ff", Hex::kLowerOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hex::decode(c.text, c.accepted), std::nullopt);
        unsigned char out[8];
        EXPECT_FALSE(Hex::decodeTo(c.text, out, c.accepted));
    }
}

TEST(HexTest, Md5MatchesTheRfc1321Vectors) {
    struct Case {
        std::string text;
        std::string digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hex::md5(c.text, Hex::kLower), c.digest);
        std::string upper = c.digest;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Hex::md5(c.text.data(), c.text.size(), Hex::kUpper), upper);
    }
    EXPECT_EQ(Hex::md5(nullptr, 0, Hex::kLower), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
