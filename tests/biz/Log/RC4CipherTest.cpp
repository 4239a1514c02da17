#include "Biz/Log/RC4Cipher.h"

#include "platform/Utf16.h"

#include <gtest/gtest.h>

namespace {

using ko::RC4Cipher;

const std::vector<std::string> kTexts = {
    "",
    "plain ASCII log line",
    "中文日志 with mixed text",
    "emoji 😀👍🏽 and 𝄞 outside the BMP",
    "😀",
    std::string("nul\0inside", 10),
};
const std::vector<std::string> kKeys = {"k", "log-key-16-chars", "中", "😀", "ключ😀"};

TEST(RC4CipherTest, XorScramblerWithAnEmptyKeyChangesNothing) {
    for (const auto& text : kTexts) EXPECT_EQ(RC4Cipher::EnctyptOrDectyptOrign(text, ""), text);
    EXPECT_EQ(RC4Cipher::EnctyptOrDectyptOrign(std::string_view("\xff bad"), ""), "\xff bad");
    EXPECT_EQ(RC4Cipher::EnctyptOrDectyptOrign(u"\xD800x", u""), u"\xD800x");
}

TEST(RC4CipherTest, XorScramblerCombinesUnitsWithTheKeyInTurn) {
    EXPECT_EQ(RC4Cipher::EnctyptOrDectyptOrign(u"ABC", u" "), u"abc");
    EXPECT_EQ(RC4Cipher::EnctyptOrDectyptOrign(u"AAAA", u"\x01\x02"), u"@C@C");
    EXPECT_EQ(RC4Cipher::EnctyptOrDectyptOrign("kk", "k"), std::string(2, '\0'));
    EXPECT_EQ(RC4Cipher::RC4EncryteWithOrign("ABC", " "), "abc");
    // The pair of an emoji is two units, each with its own key unit.
    EXPECT_EQ(RC4Cipher::EnctyptOrDectyptOrign(u"\xD83D\xDE00", u"\x0001\x0002"), u"\xD83C\xDE02");
}

TEST(RC4CipherTest, EveryScramblerIsItsOwnInverseOnAnyText) {
    for (const auto& key : kKeys) {
        for (const auto& text : kTexts) {
            SCOPED_TRACE(key + " / " + text);
            const std::string xored = RC4Cipher::RC4EncryteWithOrign(text, key);
            EXPECT_EQ(RC4Cipher::RC4DecryteWithOrign(xored, key), text);
            EXPECT_EQ(
                RC4Cipher::RC4DecryteWithNSDataOrign(RC4Cipher::RC4EncryteWithNSDataOrign(text, key), key),
                text);
            const std::string streamed = RC4Cipher::startRC4WithOrign(text, key);
            EXPECT_EQ(RC4Cipher::startRC4WithOrign(streamed, key), text);
            EXPECT_EQ(RC4Cipher::OldRC4DecryteWithNSDataOrign(streamed, key), text);
            EXPECT_EQ(RC4Cipher::XorEncryptWithData(RC4Cipher::XorEncryptWithData(text, key), key), text);
        }
    }
}

TEST(RC4CipherTest, AUnitLeftWithoutItsPartnerSurvivesTheTripThroughBytes) {
    // "a" XOR the high half of the emoji key is a high surrogate on its own.
    EXPECT_EQ(RC4Cipher::EnctyptOrDectyptOrign(u"a", u"😀"), std::u16string(1, char16_t(0xD85C)));
    const std::string scrambled = RC4Cipher::RC4EncryteWithOrign("a", "😀");
    EXPECT_EQ(scrambled, "\xED\xA1\x9C");
    EXPECT_EQ(RC4Cipher::RC4DecryteWithOrign(scrambled, "😀"), "a");
    EXPECT_EQ(RC4Cipher::RC4DecryteWithNSDataOrign(scrambled, "😀"), "a");
    // Two units that do pair up are written as one four-byte character.
    EXPECT_EQ(RC4Cipher::RC4EncryteWithOrign("ab", "😀"), ko::fromUtf16(u"\xD85C\xDE62"));
}

TEST(RC4CipherTest, ByteInputThatIsNotUtf8CountsAsEmptyText) {
    for (const std::string bytes : {"\xff", "ok\xc3", "\xc0\x80", "\xf4\x90\x80\x80"}) {
        EXPECT_EQ(RC4Cipher::RC4EncryteWithNSDataOrign(bytes, "k"), "") << bytes;
        EXPECT_EQ(RC4Cipher::RC4DecryteWithNSDataOrign(bytes, ""), "") << bytes;
        EXPECT_EQ(RC4Cipher::OldRC4DecryteWithNSDataOrign(bytes, "k"), "") << bytes;
    }
    // The text form reads each bad byte as U+FFFD instead.
    EXPECT_EQ(RC4Cipher::EnctyptOrDectyptOrign(std::string_view("\xff"), "\x01"), "\xEF\xBF\xBC");
}

TEST(RC4CipherTest, StreamScramblerFollowsItsOwnScheduleNotStandardRc4) {
    const std::u16string text = u"hello, world";
    const std::u16string expected = {0x07, 0x87, 0xcc, 0x3d, 0xa8, 0xe3, 0x86, 0xf9, 0xf4, 0x8b, 0x88, 0x3f};
    // Standard RC4 under "k" gives 0x14 and 0xda at units 9 and 11.
    EXPECT_EQ(RC4Cipher::startRC4WithOrign(text, u"k"), expected);
    EXPECT_EQ(RC4Cipher::startRC4WithOrign("hello, world", "k"), ko::fromUtf16(expected));
    // Only the low byte of a unit changes, so surrogate pairs stay pairs.
    const std::u16string scrambled = RC4Cipher::startRC4WithOrign(u"😀😀😀", u"key");
    EXPECT_EQ(scrambled.size(), 6u);
    for (std::size_t i = 0; i < scrambled.size(); ++i)
        EXPECT_EQ(scrambled[i] & 0xFC00, i % 2 ? 0xDC00 : 0xD800);
    EXPECT_EQ(RC4Cipher::startRC4WithOrign(u"text", u""), u"text");
}

TEST(RC4CipherTest, ByteXorCyclesOverAsManyKeyBytesAsTheKeyHasUnits) {
    EXPECT_EQ(RC4Cipher::XorEncryptWithData(std::string("\x00\x00\x00", 3), "ab"), "aba");
    // "中" is three bytes but one unit: only its first byte is used.
    EXPECT_EQ(RC4Cipher::XorEncryptWithData(std::string("\x00\x00", 2), "中"), "\xE4\xE4");
    EXPECT_EQ(RC4Cipher::XorEncryptWithData("bytes", ""), "bytes");
    EXPECT_EQ(RC4Cipher::XorEncryptWithData("", "k"), "");
}

}  // namespace
