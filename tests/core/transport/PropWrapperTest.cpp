#include "transport/PropWrapper.h"

#include "core/CoreLogCapture.h"
#include "support/TestEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <boost/property_tree/detail/file_parser_error.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>

namespace {

using kocore::JsonDelegate;
using kocore::PropWrapper;
using kocore::XmlDelegate;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace pt = boost::property_tree;

using JsonWrapper = PropWrapper<JsonDelegate>;

std::string nested(int depth, const std::string& open, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(PropWrapperTest, IntegerSettingsMustReadAsAWholeDecimalInt) {
    struct Case {
        const char* json;
        int expected;
    };
    const Case cases[] = {
        {R"("1")", 1},
        {R"(" 1 ")", 1},
        {"1", 1},
        {"true", -5},
        {"false", -5},
        {"null", -5},
        {R"("abc")", -5},
        {R"("12x")", -5},
        {R"("")", -5},
        {R"("  ")", -5},
        {R"("-7")", -7},
        {R"("+3")", 3},
        {R"("+-3")", -5},
        {R"("+")", -5},
        {R"("1.5")", -5},
        {"1.5", -5},
        {R"("0x10")", -5},
        {R"("1 2")", -5},
        {R"("\t42\n")", 42},
        {"99999999999", -5},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {R"({"a":1})", -5},
        {"[1]", -5},
    };
    JsonWrapper tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        ASSERT_TRUE(tree.loadStream(std::string(R"({"debug":{"enablepb":)") + c.json + "}}"));
        EXPECT_EQ(tree.get("debug.enablepb", -5), c.expected);
    }
}

TEST(PropWrapperTest, StringSettingsAnswerTheTextOrTheDefault) {
    JsonWrapper tree;
    ASSERT_TRUE(tree.loadStream(R"({"client":{"platform":"linux","client_type":1,"flag":true}})"));
    EXPECT_EQ(tree.get("client.platform", std::string("x")), "linux");
    EXPECT_EQ(tree.get("client.client_type", std::string("x")), "1");
    EXPECT_EQ(tree.get("client.flag", std::string("x")), "true");
    EXPECT_EQ(tree.get("client.missing", std::string("x")), "x");
    EXPECT_EQ(tree.get("nothing.at.all", std::string()), "");
}

TEST(PropWrapperTest, UnparsableTextKeepsThePreviousTree) {
    JsonWrapper tree;
    ASSERT_TRUE(tree.loadStream(R"({"a":{"b":"kept"}})"));
    for (const char* broken : {"", "{", R"({"a":)", R"({"a":1,})", "[1,2", "{} trailing", "\xff\xfe"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(tree.loadStream(broken));
        EXPECT_EQ(tree.get("a.b", std::string()), "kept");
    }
}

TEST(PropWrapperTest, AGoodTextReplacesTheWholeTree) {
    JsonWrapper tree;
    ASSERT_TRUE(tree.loadStream(R"({"a":"1","b":"2"})"));
    ASSERT_TRUE(tree.loadStream(R"({"b":"3"})"));
    EXPECT_EQ(tree.get("a", std::string("gone")), "gone");
    EXPECT_EQ(tree.get("b", 0), 3);
}

TEST(PropWrapperTest, SetCreatesMissingNodesAndOverwrites) {
    JsonWrapper tree;
    EXPECT_TRUE(tree.set("a.b.c", std::string("text")));
    EXPECT_TRUE(tree.set("a.n", 42));
    EXPECT_TRUE(tree.set("a.neg", -3));
    EXPECT_EQ(tree.get("a.b.c", std::string()), "text");
    EXPECT_EQ(tree.get("a.n", std::string()), "42");
    EXPECT_EQ(tree.get("a.neg", 0), -3);
    EXPECT_TRUE(tree.set("a.n", 7));
    EXPECT_EQ(tree.get("a.n", 0), 7);
    EXPECT_EQ(tree.arrayCount("a"), 3);
}

TEST(PropWrapperTest, ArrayCountAndItemOutsideTheArray) {
    JsonWrapper tree;
    ASSERT_TRUE(tree.loadStream(R"({"list":["x","y",3],"empty":[],"scalar":"s"})"));
    EXPECT_EQ(tree.arrayCount("list"), 3);
    EXPECT_EQ(tree.arrayItem("list", 0), "x");
    EXPECT_EQ(tree.arrayItem("list", 2), "3");
    EXPECT_EQ(tree.arrayItem("list", 3), "");
    EXPECT_EQ(tree.arrayItem("list", -1), "");
    EXPECT_EQ(tree.arrayCount("empty"), 0);
    EXPECT_EQ(tree.arrayItem("empty", 0), "");
    EXPECT_EQ(tree.arrayCount("scalar"), 0);
    EXPECT_EQ(tree.arrayCount("missing"), 0);
    EXPECT_EQ(tree.arrayItem("missing", 0), "");
}

TEST(PropWrapperTest, FailuresAreLoggedWithTheOperationsSignature) {
    kotest::CoreLogCapture log;
    JsonWrapper tree;
    EXPECT_EQ(tree.arrayCount("missing.key"), 0);
    EXPECT_FALSE(tree.loadStream("{"));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], StartsWith("exception caught: "));
    EXPECT_THAT(lines[0], HasSubstr("PropWrapperBase::arrayCount(const"));
    EXPECT_THAT(lines[0], ::testing::EndsWith("\r\n"));
    EXPECT_THAT(lines[1], HasSubstr("PropWrapper<Delegate>::loadStream(const"));
    EXPECT_THAT(lines[1], HasSubstr("JsonDelegate"));
}

TEST(PropWrapperTest, PutChildReplacesTheNodeAndCreatesParents) {
    JsonWrapper tree;
    ASSERT_TRUE(tree.loadStream(R"({"retry_login":{"interval":["1","2","3"]},"other":"o"})"));
    EXPECT_TRUE(tree.put_child("retry_login.interval", "[5,10]"));
    EXPECT_EQ(tree.arrayCount("retry_login.interval"), 2);
    EXPECT_EQ(tree.arrayItem("retry_login.interval", 1), "10");
    EXPECT_TRUE(tree.put_child("host.addrs", R"([{"ip":"10.0.0.1","ports":[443]}])"));
    EXPECT_EQ(tree.get("host.addrs..ip", std::string()), "10.0.0.1");
    EXPECT_EQ(tree.get("other", std::string()), "o");
}

TEST(PropWrapperTest, PutChildWithBadInputLeavesTheTreeAlone) {
    kotest::CoreLogCapture log;
    JsonWrapper tree;
    ASSERT_TRUE(tree.loadStream(R"({"retry_login":{"interval":["1","2"]}})"));
    EXPECT_FALSE(tree.put_child("retry_login.interval", "[abc]"));
    EXPECT_FALSE(tree.put_child("retry_login.interval", "[1,"));
    EXPECT_FALSE(tree.put_child("retry_login.interval", nullptr));
    EXPECT_FALSE(tree.put_child("", "[1]"));
    EXPECT_EQ(tree.arrayCount("retry_login.interval"), 2);
    EXPECT_EQ(tree.arrayItem("retry_login.interval", 0), "1");
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "put_child: [abc]\r\n");
    EXPECT_THAT(lines[1], HasSubstr("put_child(const"));
}

TEST(PropWrapperTest, DeepNestingIsRefusedBeforeTheParserRecurses) {
    JsonWrapper tree;
    ASSERT_TRUE(tree.loadStream(R"({"keep":"1"})"));
    EXPECT_TRUE(tree.loadStream(nested(JsonDelegate::kMaxDepth, "[", "]")));
    EXPECT_FALSE(tree.loadStream(nested(JsonDelegate::kMaxDepth + 1, "[", "]")));
    EXPECT_FALSE(tree.loadStream(nested(200000, "[", "]")));
    EXPECT_FALSE(tree.put_child("x", nested(100000, "[", "").c_str()));
    // Brackets inside strings are text, not nesting.
    const std::string quoted = "{\"s\":\"" + nested(1000, "[{", "") + "\\\"]\"}";
    ASSERT_TRUE(tree.loadStream(quoted));
    EXPECT_EQ(tree.get("s", std::string()).size(), 2002u);
}

pt::ptree sampleTree() {
    pt::ptree tree;
    // Attributes first: XML reading puts them before the child elements.
    tree.put("config.<xmlattr>.version", "2");
    tree.put("config.name", "zantoko <&> \"quoted\"");
    tree.add("config.hosts.host", "a.example");
    tree.add("config.hosts.host", "b.example");
    tree.put("config.empty", "");
    return tree;
}

TEST(PropWrapperTest, XmlDelegateRoundTripsThroughStreamsAndFiles) {
    const pt::ptree original = sampleTree();
    std::ostringstream out;
    XmlDelegate::write(out, original);
    EXPECT_THAT(out.str(), StartsWith(R"(<?xml version="1.0" encoding="utf-8"?>)"));
    pt::ptree back;
    std::istringstream in(out.str());
    XmlDelegate::read(in, back);
    EXPECT_EQ(back, original);

    const std::string path = (kotest::dataRoot() / "round.xml").string();
    XmlDelegate::write(path, original);
    pt::ptree fromFile;
    XmlDelegate::read(path, fromFile);
    EXPECT_EQ(fromFile, original);
    EXPECT_EQ(fromFile.get<std::string>("config.<xmlattr>.version"), "2");
}

TEST(PropWrapperTest, XmlWrapperReadsAndRefusesBrokenText) {
    PropWrapper<XmlDelegate> tree;
    ASSERT_TRUE(tree.loadStream("<cfg><debug><enablepb> 1 </enablepb></debug><l><i>a</i><i>b</i></l></cfg>"));
    EXPECT_EQ(tree.get("cfg.debug.enablepb", 0), 1);
    EXPECT_EQ(tree.arrayCount("cfg.l"), 2);
    EXPECT_EQ(tree.arrayItem("cfg.l", 1), "b");
    EXPECT_FALSE(tree.loadStream("<cfg><unclosed></cfg>"));
    EXPECT_EQ(tree.get("cfg.debug.enablepb", 0), 1);
    EXPECT_TRUE(tree.put_child("cfg.extra", "<x>9</x>"));
    EXPECT_EQ(tree.get("cfg.extra.x", 0), 9);
}

TEST(PropWrapperTest, JsonDelegateFileFormsRoundTripAndReportMissingFiles) {
    pt::ptree original;
    original.put("debug.enablepb", "1");
    original.add_child("retry_login.interval", pt::ptree()).push_back({"", pt::ptree("10")});
    const std::string path = (kotest::dataRoot() / "cfg.json").string();
    JsonDelegate::write(path, original);
    pt::ptree back;
    JsonDelegate::read(path, back);
    EXPECT_EQ(back, original);

    const std::string missing = (kotest::dataRoot() / "no" / "such.json").string();
    for (const auto& op : {+[](const std::string& p) {
                               pt::ptree t;
                               JsonDelegate::read(p, t);
                           },
                           +[](const std::string& p) {
                               pt::ptree t;
                               XmlDelegate::read(p, t);
                           },
                           +[](const std::string& p) { JsonDelegate::write(p, pt::ptree()); },
                           +[](const std::string& p) { XmlDelegate::write(p, pt::ptree()); }}) {
        try {
            op(missing);
            ADD_FAILURE() << "no error for a missing file";
        } catch (const pt::file_parser_error& e) {
            EXPECT_EQ(e.message(), "cannot open file");
        }
    }
}

}  // namespace
