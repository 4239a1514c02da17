#include "util/Base64Code.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using kocore::Base64Code;

std::string encode(const std::string& data) {
    Base64Code coder;
    int length = static_cast<int>(data.size());
    const char* text = coder.Base64Encode(data.data(), length);
    return text ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

std::vector<std::size_t> lineLengths(const std::string& text) {
    std::vector<std::size_t> lengths;
    for (const std::string& line : split(text)) lengths.push_back(line.size());
    return lengths;
}

TEST(Base64CodeTest, BreaksTheFirstLineAfter72AndLaterLinesAfter71Characters) {
    struct Case {
        std::size_t bytes;
        std::vector<std::size_t> lines;  // an empty last entry: the text ends in a line feed
    };
    const Case cases[] = {
        {3, {4}},                // no line feed at all
        {51, {68}},              // the encoder's final line feed is dropped
        {54, {72, 0}},           // ends exactly on a break: one line feed stays
        {55, {72, 4}},           //
        {107, {72, 71, 1}},      // 144 characters with the break after 143
        {108, {72, 71, 1}},      //
        {160, {72, 71, 71, 2}},  // 216 characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string text = encode(std::string(c.bytes, 'x'));
        EXPECT_EQ(lineLengths(text), c.lines) << text;
    }
}

TEST(Base64CodeTest, EncodesTheStandardAlphabetWithPadding) {
    EXPECT_EQ(encode("Man"), "TWFu");
    EXPECT_EQ(encode("Ma"), "TWE=");
    EXPECT_EQ(encode("M"), "TQ==");
    EXPECT_EQ(encode(std::string("\xfb\xff\xbf", 3)), "+/+/");
}

TEST(Base64CodeTest, EncodingNothingGivesNoText) {
    Base64Code coder;
    int length = 0;
    EXPECT_EQ(coder.Base64Encode("abc", length), nullptr);
    EXPECT_EQ(length, 0);
    length = -5;
    EXPECT_EQ(coder.Base64Encode("abc", length), nullptr);
    EXPECT_EQ(length, 0);
    length = 3;
    EXPECT_EQ(coder.Base64Encode(nullptr, length), nullptr);
}

TEST(Base64CodeTest, DecodesSkippingWhiteSpaceAndForeignCharacters) {
    struct Case {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"QQ==", "A"},
        {"QQ", ""},  // a final group of fewer than four is dropped
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QUJDRA", "ABC"},   // the trailing partial group is dropped
        {"Q Q\n=\t=", "A"},  // white space anywhere
        {"QU*J\x01"
         "D",
         "ABC"},            // characters outside the alphabet
        {"QQ==QUJD", "A"},  // decoding stops after a group with "="
        {"QUJD\r\nQUJD", "ABCABC"},
        {"Q===", "@"},  // third character "=": one byte
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Base64Code coder;
        int length = static_cast<int>(c.text.size());
        const unsigned char* bytes = coder.Base64Decode(c.text.data(), length);
        if (c.text.empty()) {
            EXPECT_EQ(bytes, nullptr);
            EXPECT_EQ(length, 0);
            continue;
        }
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)),
                  c.bytes);
        EXPECT_EQ(bytes[length], 0) << "decoded bytes end in a zero byte";
        EXPECT_EQ(coder.decodedLength(), length);
    }
}

TEST(Base64CodeTest, EveryLengthRoundTripsThroughItsLineBreaks) {
    std::mt19937 random(7);
    for (int size = 1; size <= 1200; size += (size < 300 ? 1 : 37)) {
        std::string data(static_cast<std::size_t>(size), '\0');
        for (char& c : data) c = static_cast<char>(random());
        Base64Code coder;
        int length = size;
        const char* text = coder.Base64Encode(data.data(), length);
        ASSERT_NE(text, nullptr);
        const std::string copy(text, static_cast<std::size_t>(length));
        for (const std::string& line : split(copy)) ASSERT_LE(line.size(), 72u);
        const unsigned char* bytes = coder.Base64Decode(copy.data(), length);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)), data)
            << "size " << size;
    }
}

TEST(Base64CodeTest, ResetReleasesOnlyTheNamedResult) {
    Base64Code coder;
    int encodedLength = 3;
    ASSERT_NE(coder.Base64Encode("abc", encodedLength), nullptr);
    int decodedLength = 4;
    ASSERT_NE(coder.Base64Decode("QUJD", decodedLength), nullptr);
    coder.Reset(7);
    EXPECT_EQ(coder.decodedLength(), 3);
    coder.Reset(1);
    EXPECT_EQ(coder.decodedLength(), 3);
    coder.Reset(2);
    EXPECT_EQ(coder.decodedLength(), 0);
}

}  // namespace
