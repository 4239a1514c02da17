// The detection command text and the result text: what each key reads as,
// which texts are refused, and the result text against golden files.
#include "netdetect/DetectCmd.h"
#include "netdetect/DetectCmdResult.h"
#include "support/TestEnvironment.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace kocore {
namespace {

std::string golden(const std::string& name) {
    std::ifstream in(kotest::sourcePath("tests/data/netdetect/") + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(DetectCmdTest, ReadsItemsInDocumentOrder) {
    DetectCmd cmd;
    ASSERT_TRUE(cmd.parseJson(R"([
        {"trace_id": "t1", "busi_type": "ping", "timeout": 3000, "querycount": "4",
         "addrs": [{"ip": "a.example"}, {"ip": "10.0.0.1", "ports": [80]}], "other": 1},
        {"trace_id": 42, "busi_type": "connect", "timeout": "3000",
         "addrs": [{"ip": "a", "ports": [80, 443]}, {"noip": 1}, {"ip": "b", "ports": [80]}]}
    ])"));
    ASSERT_EQ(cmd.items.size(), 2u);
    const DetectItem& ping = cmd.items[0];
    EXPECT_EQ(ping.traceId, "t1");
    EXPECT_EQ(ping.busiType, "ping");
    EXPECT_EQ(ping.timeout, 3000);
    EXPECT_EQ(ping.queryCount, 4);
    ASSERT_EQ(ping.addrs.size(), 2u);
    EXPECT_EQ(ping.addrs[0].ip, "a.example");
    EXPECT_EQ(ping.addrs[1].ports, std::vector<int32_t>{80});

    const DetectItem& connect = cmd.items[1];
    EXPECT_EQ(connect.traceId, "42");
    EXPECT_EQ(connect.timeout, 3000);  // a string holding a number
    EXPECT_EQ(connect.queryCount, 0);
    ASSERT_EQ(connect.addrs.size(), 2u);  // the element without "ip" is skipped
    EXPECT_EQ(connect.addrs[0].ports, (std::vector<int32_t>{80, 443}));
    EXPECT_EQ(connect.addrs[1].ip, "b");
}

TEST(DetectCmdTest, ValuesThatDoNotConvert) {
    const struct {
        const char* item;
        int32_t timeout;
        std::string traceId;
    } cases[] = {
        {R"({"timeout": 3000.5})", 0, ""},
        {R"({"timeout": "30s"})", 0, ""},
        {R"({"timeout": 99999999999})", 0, ""},
        {R"({"timeout": [1], "trace_id": {"a": 1}})", 0, ""},
        {R"({"timeout": -5, "trace_id": true})", -5, "true"},
    };
    for (const auto& c : cases) {
        DetectCmd cmd;
        ASSERT_TRUE(cmd.parseJson(std::string("[") + c.item + "]")) << c.item;
        ASSERT_EQ(cmd.items.size(), 1u);
        EXPECT_EQ(cmd.items[0].timeout, c.timeout) << c.item;
        EXPECT_EQ(cmd.items[0].traceId, c.traceId) << c.item;
    }
}

TEST(DetectCmdTest, ObjectRootMembersAreItems) {
    DetectCmd cmd;
    ASSERT_TRUE(cmd.parseJson(R"({"first": {"busi_type": "ping"}, "second": {"busi_type": "connect"}})"));
    ASSERT_EQ(cmd.items.size(), 2u);
    EXPECT_EQ(cmd.items[1].busiType, "connect");
}

TEST(DetectCmdTest, RefusedAndEmptyTexts) {
    const struct {
        const char* text;
        bool parses;
    } cases[] = {
        {"", false},
        {"not json", false},
        {"[{\"busi_type\": \"ping\"", false},
        {R"([{"busi_type": "connect", "addrs": [{"ip": "a", "ports": ["http"]}]}])", false},
        {R"([{"busi_type": "connect", "addrs": [{"ip": "a", "ports": [80.5]}]}])", false},
        {"[]", true},
        {"{}", true},
    };
    for (const auto& c : cases) {
        DetectCmd cmd;
        EXPECT_EQ(cmd.parseJson(c.text), c.parses) << c.text;
        EXPECT_TRUE(cmd.items.empty()) << c.text;
    }
}

TEST(DetectCmdResultTest, ErrorResultText) {
    DetectCmdResult result;
    result.errCode = DetectCmdResult::kMalformed;
    EXPECT_EQ(result.toJson(), golden("error_result.json"));
}

TEST(DetectCmdResultTest, ResultTextOfEachKind) {
    DetectCmdResult result;
    DetectResult ping{"trace-1", "ping", {}};
    DetectItemResult reached;
    reached.host = "localhost";
    reached.ip = "127.0.0.1";
    reached.pkgSent = 5;
    reached.pkgReceived = 4;
    reached.min = 0.031;
    reached.max = 12.345;
    reached.avg = 3.5;
    DetectItemResult unresolved;
    unresolved.host = "nowhere.invalid";
    ping.items = {reached, unresolved};

    DetectResult connect{"trace-2", "connect", {}};
    DetectItemResult open;
    open.host = "a";
    open.port = 80;
    open.success = true;
    open.timeUsed = 12;
    DetectItemResult closed = open;
    closed.port = 443;
    closed.success = false;
    closed.timeUsed = 3000;
    connect.items = {open, closed};

    DetectResult unsupported{"trace-3", "traceroute", {}};
    result.results = {ping, connect, unsupported};
    EXPECT_EQ(result.toJson(), golden("result_each_kind.json"));
}

TEST(DetectCmdResultTest, TextsAreEscapedNotBroken) {
    DetectCmdResult result;
    DetectItemResult item;
    item.host = "a\"b\\c\n";
    result.results = {{"quote\"d \xC3\xA9\xE4\xB8\xAD", "connect", {item}}};
    // The result text is JSON a reader takes back, texts unchanged.
    boost::property_tree::ptree tree;
    std::istringstream in(result.toJson());
    ASSERT_NO_THROW(boost::property_tree::read_json(in, tree));
    const auto& first = tree.get_child("results").front().second;
    EXPECT_EQ(first.get<std::string>("trace_id"), result.results[0].traceId);
    EXPECT_EQ(first.get_child("items").front().second.get<std::string>("host"), item.host);
}

}  // namespace
}  // namespace kocore
