#include "Biz/Log/KeyValueText.h"

#include <gtest/gtest.h>

namespace {

using ko::KeyValueText;
using Json = nlohmann::ordered_json;

TEST(KeyValueTextTest, KeepsOnlyLinesThatSplitIntoTwoNonEmptyPartsWithALetterKey) {
    struct Case {
        const char* text;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"VERSION=1\nVERIFY_BOX=\nENABLE_VOIP_LOG=0", {{"VERSION", "1"}, {"ENABLE_VOIP_LOG", "0"}}},
        {"a=1\r\nb=2\rc=3\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},  // every line end
        {"  KEY \t=  value with blanks  ", {{"KEY", "value with blanks"}}},
        {"VERIFY_BOX=a=b", Json::object()},              // three parts
        {"=value\nkey=\n = \n", Json::object()},         // an empty side
        {"#comment=1\n1key=2\n_k=3\n", Json::object()},  // key must start with a letter
        {"k=1\nk=2", {{"k", "2"}}},                      // the later line wins
        {"no separator here\n\n\nx=y", {{"x", "y"}}},
        {"", Json::object()},
        {"名字=值\nZ=z", {{"Z", "z"}}},  // only Latin letters start a key
    };
    for (const auto& c : cases) EXPECT_EQ(KeyValueText::decode(c.text, "="), c.expected) << c.text;
}

TEST(KeyValueTextTest, AMultiCharacterSeparatorSplitsOnTheWholeSeparator) {
    EXPECT_EQ(KeyValueText::decode("a:=b\nc=d", ":="), Json({{"a", "b"}}));
    EXPECT_EQ(KeyValueText::decode("a=b", ""), Json::object());
}

}  // namespace
