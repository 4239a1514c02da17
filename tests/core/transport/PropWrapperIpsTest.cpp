// The relocation-entry reader of the property tree: what it accepts, what it
// refuses, and that a refusal is logged and leaves nothing half read.
#include "transport/PropWrapper.h"

#include "core/CoreLogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kocore::IpItem;
using kocore::JsonDelegate;
using kocore::PropWrapper;
using ::testing::ElementsAre;

bool ipsLogHas(const kotest::CoreLogCapture& log, const std::string& needle) {
    for (const auto& line : log.lines())
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

TEST(PropWrapperIpsTest, ReadsEntriesInOrderWithTheirForceFlag) {
    PropWrapper<JsonDelegate> tree;
    ASSERT_TRUE(tree.loadStream(R"({"host": {"addrs": [
        {"ip": "1.1.1.1", "ports": [443, "8080"]},
        {"ip": "1.1.1.2", "ports": [1], "force": true},
        {"ip": "1.1.1.3", "ports": [], "force": "false"},
        {"ip": "im.example", "ports": [" 5 "], "force": 1},
        {"ip": "1.1.1.5", "ports": [65535], "force": 0}]}})"));
    kotest::CoreLogCapture log;
    const auto items = tree.get_ips("host.addrs");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].ip, "1.1.1.1");
    EXPECT_THAT(items[0].ports, ElementsAre(443, 8080));
    EXPECT_THAT(items[2].ports, ElementsAre());
    EXPECT_THAT(items[3].ports, ElementsAre(5));
    std::vector<bool> force;
    for (const IpItem& item : items) {
        EXPECT_EQ(item.type, IpItem::kIpList);
        force.push_back(item.force);
    }
    EXPECT_THAT(force, ElementsAre(false, true, false, true, false));
    EXPECT_TRUE(ipsLogHas(log, "force is true: IP:1.1.1.2"));
    EXPECT_TRUE(ipsLogHas(log, "force is true: IP:im.example"));
    EXPECT_EQ(tree.findIps("host.addrs")->size(), 5u);
}

TEST(PropWrapperIpsTest, MalformedOrMissingGivesAnEmptyListAndOneLine) {
    const std::string bad[] = {
        R"({"a": [{"ip": "1.1.1.1"}]})",
        R"({"a": [{"ports": [1]}]})",
        R"({"a": [{"ip": "1.1.1.1", "ports": [1.5]}]})",
        R"({"a": [{"ip": "1.1.1.1", "ports": [-1]}]})",
        R"({"a": [{"ip": "1.1.1.1", "ports": [[1]]}]})",
        R"({"a": [{"ip": "1.1.1.1", "ports": [1], "force": "maybe"}]})",
        R"({"a": [{"ip": "1.1.1.1", "ports": [1], "force": [true]}]})",
        R"({"a": "1.1.1.1"})",
        R"({"b": 1})",
    };
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        PropWrapper<JsonDelegate> tree;
        ASSERT_TRUE(tree.loadStream(text));
        kotest::CoreLogCapture log;
        EXPECT_TRUE(tree.get_ips("a").empty());
        EXPECT_FALSE(tree.findIps("a").has_value());
        EXPECT_TRUE(ipsLogHas(log, "exception caught: "));
    }
}

TEST(PropWrapperIpsTest, EmptyArrayIsAnEmptyListNotARefusal) {
    PropWrapper<JsonDelegate> tree;
    ASSERT_TRUE(tree.loadStream(R"({"a": []})"));
    const auto items = tree.findIps("a");
    ASSERT_TRUE(items.has_value());
    EXPECT_TRUE(items->empty());
}

TEST(PropWrapperIpsTest, BoundsAreInclusive) {
    std::string text = R"({"a": [)";
    for (std::size_t i = 0; i < PropWrapper<JsonDelegate>::kMaxIpEntries; ++i) {
        text += i ? "," : "";
        text +=
            R"({"ip": ")" + std::string(PropWrapper<JsonDelegate>::kMaxIpLength, 'h') + R"(", "ports": [1)";
        for (std::size_t p = 1; p < PropWrapper<JsonDelegate>::kMaxIpPorts; ++p) text += ",1";
        text += "]}";
    }
    text += "]}";
    PropWrapper<JsonDelegate> tree;
    ASSERT_TRUE(tree.loadStream(text));
    const auto items = tree.get_ips("a");
    ASSERT_EQ(items.size(), PropWrapper<JsonDelegate>::kMaxIpEntries);
    EXPECT_EQ(items.back().ports.size(), PropWrapper<JsonDelegate>::kMaxIpPorts);
}

}  // namespace
