#include "Biz/Util/NSStringEncodingAdditions.h"

#include <gtest/gtest.h>

namespace {

using ko::NSStringEncodingAdditions;
using ko::TextRange;

TEST(NSStringEncodingAdditionsTest, EncodeKeepsWhatAUrlMayHoldExceptApostropheAndSpace) {
    const char* cases[][2] = {
        {"a b", "a%20b"},
        {"it's", "it%27s"},
        {"/path?x=1&y=2", "/path?x=1&y=2"},
        {"-_.!~*();/?:@&=+$,", "-_.!~*();/?:@&=+$,"},
        {"#%[]\"", "%23%25%5B%5D%22"},
        {"中", "%E4%B8%AD"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NSStringEncodingAdditions::encodeString(c[0]), c[1]) << c[0];
}

TEST(NSStringEncodingAdditionsTest, DecodeIsAllOrNothing) {
    const char* cases[][2] = {
        {"a%20b", "a b"},       {"a+b", "a+b"},   {"%E4%B8%AD", "中"}, {"%e4%b8%ad", "中"},
        {"100%", "100%"},       {"%zz1", "%zz1"}, {"%FF", "%FF"},  // not UTF-8: unchanged
        {"ok%20%2", "ok%20%2"},                                    // one malformed escape: nothing decoded
    };
    for (const auto& c : cases) EXPECT_EQ(NSStringEncodingAdditions::decodeString(c[0]), c[1]) << c[0];
    for (const char* text : {"a b/c?d=it's 中文 #%", "", "+%"})
        EXPECT_EQ(NSStringEncodingAdditions::decodeString(NSStringEncodingAdditions::encodeString(text)),
                  text);
}

TEST(NSStringEncodingAdditionsTest, FindSpecialCharGivesAUtf16Range) {
    struct Case {
        const char* text;
        const char* part;
        TextRange range;
    };
    const Case cases[] = {
        {"a中b", "b", {2, 1}}, {"😀😀", "😀", {0, 2}}, {"x😀", "😀", {1, 2}}, {"abc", "z", {}}, {"abc", "", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringEncodingAdditions::findSpecialChar(c.text, c.part), c.range) << c.text;
    EXPECT_FALSE(TextRange{}.found());
}

TEST(NSStringEncodingAdditionsTest, SelectiveDecodingUsesTheFixedTableInListOrder) {
    struct Case {
        const char* text;
        std::vector<std::string> escapes;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a%2Fb%2fc%2F", {"%2F"}, "a/b%2fc/"},  // upper-case hexadecimal only
        {"%252F", {"%25", "%2F"}, "/"},         // list order: the first result feeds the second
        {"%252F", {"%2F", "%25"}, "%2F"},
        {"a%3Fb", {"%3F"}, "a%3Fb"},  // not in the table
        {"x", {}, "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSStringEncodingAdditions::decodeSomeCharInEncodeStringWithArray(c.text, c.escapes),
                  c.expected)
            << c.text;

    const std::string table[][2] = {{"%21", "!"}, {"%22", "\""}, {"%23", "#"},  {"%24", "$"}, {"%25", "%"},
                                    {"%26", "&"}, {"%27", "'"},  {"%28", "("},  {"%29", ")"}, {"%2A", "*"},
                                    {"%2B", "+"}, {"%2C", ","},  {"%2D", "-"},  {"%2E", "."}, {"%2F", "/"},
                                    {"%3A", ":"}, {"%3B", ";"},  {"%3C", "<"},  {"%3D", "="}, {"%3E", ">"},
                                    {"%40", "@"}, {"%5B", "["},  {"%5C", "\\"}, {"%5D", "]"}, {"%5E", "^"},
                                    {"%5F", "_"}, {"%7B", "{"},  {"%7C", "|"},  {"%7D", "}"}, {"%7E", "~"}};
    for (const auto& [escape, character] : table)
        EXPECT_EQ(NSStringEncodingAdditions::decodeSomeCharInEncodeStringWithString(
                      "a" + escape + "b" + escape, escape),
                  "a" + character + "b" + character)
            << escape;
}

}  // namespace
