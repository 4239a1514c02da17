#include "Biz/Util/PropertyList.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using ko::PropertyList;
using Json = PropertyList::Json;

std::string propertyListTestRead(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(PropertyListTest, ValuesRoundTripThroughTheXmlText) {
    const Json value = {{"database_ver", "10.0"},
                        {"count", -42},
                        {"big", 9007199254740993LL},
                        {"ratio", 0.1},
                        {"on", true},
                        {"off", false},
                        {"list", {1, "two", {{"nested", "<&>\"'"}}}},
                        {"empty", Json::object()},
                        {"汉字", "文本"}};
    const auto text = PropertyList::serialize(value);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("<plist version=\"1.0\">"), std::string::npos);
    const auto back = PropertyList::parse(*text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, value);
    EXPECT_EQ(back->begin().key(), "database_ver") << "keys keep their order";
}

TEST(PropertyListTest, ReadsAHandWrittenListWithDatesAndData) {
    const auto value = PropertyList::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
    <key>DatabaseVersion</key> <real>2.5</real>
    <!-- a comment between entries -->
    <key>when</key><date>2020-01-02T03:04:05Z</date>
    <key>blob</key><data>AAEC</data>
    <key>n</key><integer>7</integer>
</dict>
</plist>)");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value,
              (Json{{"DatabaseVersion", 2.5}, {"when", "2020-01-02T03:04:05Z"}, {"blob", "AAEC"}, {"n", 7}}));
}

TEST(PropertyListTest, BadTextsAreRefusedWithAnError) {
    const struct {
        const char* text;
        int code;
    } cases[] = {
        {"not xml <", PropertyList::kNotXml},
        {"<other/>", PropertyList::kNotPropertyList},
        {"<plist><dict><string>x</string></dict></plist>", PropertyList::kNotPropertyList},
        {"<plist><dict><key>k</key></dict></plist>", PropertyList::kNotPropertyList},
        {"<plist><integer>12x</integer></plist>", PropertyList::kNotPropertyList},
        {"<plist><real></real></plist>", PropertyList::kNotPropertyList},
        {"<plist><unknown/></plist>", PropertyList::kNotPropertyList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ko::Error error;
        EXPECT_FALSE(PropertyList::parse(c.text, &error));
        EXPECT_EQ(error.domain, PropertyList::kErrorDomain);
        EXPECT_EQ(error.code, c.code);
    }
}

TEST(PropertyListTest, AValueWithoutAPropertyListFormLeavesTheFileAsItWas) {
    const auto file = kotest::dataRoot() / "plist-keep.plist";
    ASSERT_TRUE(PropertyList::writeFile(file, Json{{"a", "1"}}));
    const auto before = propertyListTestRead(file);
    ko::Error error;
    EXPECT_FALSE(PropertyList::writeFile(file, Json{{"a", nullptr}}, &error));
    EXPECT_EQ(error.code, PropertyList::kUnsupportedValue);
    EXPECT_EQ(propertyListTestRead(file), before);
    EXPECT_EQ(PropertyList::readFile(file), (Json{{"a", "1"}}));

    EXPECT_FALSE(
        PropertyList::writeFile(kotest::dataRoot() / "no-such-folder" / "x.plist", Json{{"a", 1}}, &error));
    EXPECT_EQ(error.code, PropertyList::kFileUnwritable);
    EXPECT_FALSE(PropertyList::readFile(kotest::dataRoot() / "missing.plist", &error));
    EXPECT_EQ(error.code, PropertyList::kFileUnreadable);
}

}  // namespace
