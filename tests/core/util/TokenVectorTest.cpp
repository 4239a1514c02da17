#include "util/TokenVector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kocore::TokenVector;

std::vector<std::string> tokensOf(const TokenVector& tv) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < tv.size(); ++i) out.push_back(tv[i]);
    return out;
}

TEST(TokenVectorTest, SplitTable) {
    struct Case {
        const char* delimiters;
        std::string text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        // Header lines: name and value, the value keeps its leading blank.
        {":", "method: login", {"method", " login"}},
        {":", "a::b", {"a", "b"}},
        {":", "  word  ", {"word"}},
        {":", "word:", {"word", ""}},
        {":", ":word", {"", "word"}},
        {":", " a : b ", {"a ", " b"}},
        {":", "host:1.2.3.4:1863", {"host", "1.2.3.4", "1863"}},
        // Empty and blank-only texts give one empty token.
        {":", "", {""}},
        {":", " \t\r\n\v\f", {""}},
        {" \t", "", {""}},
        // Words of the first response line.
        {" \t", "user 1.0  R", {"user", "1.0", "R"}},
        {" \t", "R 12 \t 200", {"R", "12", "200"}},
        // Lines: CR LF is one separator, blank lines give no token.
        {"\r\n", "first\r\nsecond", {"first", "second"}},
        {"\r\n", "first\r\n\r\nsecond\r\n\r\n", {"first", "second"}},
        {"\r\n", "R 1 2\r\nmethod:login\r\ncode: 200\r\n", {"R 1 2", "method:login", "code: 200"}},
        // No delimiters: the trimmed text is the one token.
        {"", " a:b c ", {"a:b c"}},
        {nullptr, "a:b", {"a:b"}},
        // Bytes outside ASCII are neither blanks nor delimiters.
        {":", "\xC3\xA9t\xC3\xA9:\xE4\xB8\xAD", {"\xC3\xA9t\xC3\xA9", "\xE4\xB8\xAD"}},
        {":", std::string("a\0b:c", 5), {std::string("a\0b", 3), "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "delimiters=" << testing::PrintToString(c.delimiters ? c.delimiters : "(null)")
                     << " text=" << testing::PrintToString(c.text));
        TokenVector tv(c.delimiters);
        EXPECT_EQ(tv.load(c.text), c.tokens.size());
        EXPECT_EQ(tokensOf(tv), c.tokens);
        EXPECT_EQ(tokensOf(TokenVector(c.delimiters, c.text)), c.tokens);
    }
}

TEST(TokenVectorTest, LoadReplacesThePreviousTokens) {
    TokenVector tv(":", "a:b:c");
    ASSERT_EQ(tv.size(), 3u);
    EXPECT_EQ(tv.load("x"), 1u);
    EXPECT_EQ(tokensOf(tv), std::vector<std::string>{"x"});
}

TEST(TokenVectorTest, AnyCharacterOfTheSetSeparates) {
    TokenVector tv(",;");
    EXPECT_EQ(tv.load("a,b;c"), 3u);
    EXPECT_EQ(tv.load("a;;,b"), 2u);
}

TEST(TokenVectorTest, IndexPastTheEnd) {
    TokenVector tv(":", "a:b");
#ifdef NDEBUG
    EXPECT_EQ(tv[2], "");
    EXPECT_EQ(tv[1000], "");
#else
    EXPECT_DEATH(tv[2], "idx < size\\(\\)");
#endif
    EXPECT_EQ(tv[1], "b");
}

}  // namespace
