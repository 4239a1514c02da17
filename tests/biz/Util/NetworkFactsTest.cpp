#include "Biz/Util/NetworkFacts.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using ko::NetworkFacts;
using Entry = NetworkFacts::InterfaceAddress;
using Mac = NetworkFacts::MacAddress;

Entry link(std::string name, Mac mac, bool up = true, bool loopback = false) {
    Entry e;
    e.name = std::move(name);
    e.mac = mac;
    e.isUp = up;
    e.isLoopback = loopback;
    return e;
}

Entry inet(std::string name, std::string address) {
    Entry e;
    e.name = std::move(name);
    e.ipv4 = std::move(address);
    e.isUp = true;
    return e;
}

const Mac kLoopback{0, 0, 0, 0, 0, 0};
const Mac kWired{0x3c, 0x52, 0x82, 0x0a, 0x1b, 0xff};
const Mac kWireless{0x5c, 0x87, 0x9c, 0x01, 0x02, 0x03};
const Mac kBridge{0x02, 0x42, 0xac, 0x11, 0x00, 0x01};
const Mac kVeth{0x02, 0xfc, 0x00, 0x00, 0x00, 0x01};

TEST(NetworkFactsTest, OnlyLoopbackGivesNoAddressesAndNoMac) {
    std::vector<Entry> list = {link("lo", kLoopback, true, true), inet("lo", "127.0.0.1")};
    EXPECT_TRUE(NetworkFacts::ipv4Addresses(list).empty());
    EXPECT_FALSE(NetworkFacts::primaryMacAddress(list, [](const std::string&) { return false; }));
}

TEST(NetworkFactsTest, Ipv4AddressesKeepInterfaceOrderAndDropOnly127001) {
    std::vector<Entry> list = {inet("lo", "127.0.0.1"), inet("eth0", "10.0.0.5"), inet("lo", "127.0.0.2"),
                               inet("wlan0", "192.168.1.7")};
    EXPECT_EQ(NetworkFacts::ipv4Addresses(list),
              (std::vector<std::string>{"10.0.0.5", "127.0.0.2", "192.168.1.7"}));
}

TEST(NetworkFactsTest, ThePrimaryMacPrefersDeviceBackedThenUpThenKernelOrder) {
    const std::set<std::string> devices = {"enp0s31f6", "wlp2s0"};
    auto backed = [&](const std::string& name) { return devices.count(name) > 0; };
    struct Case {
        const char* what;
        std::vector<Entry> list;
        std::optional<Mac> expected;
    };
    const std::vector<Case> cases = {
        {"bridge listed first loses to the wired card",
         {link("lo", kLoopback, true, true), link("docker0", kBridge), link("enp0s31f6", kWired)},
         kWired},
        {"a device that is down still beats an up bridge",
         {link("docker0", kBridge), link("enp0s31f6", kWired, false)},
         kWired},
        {"of two devices the up one wins",
         {link("enp0s31f6", kWired, false), link("wlp2s0", kWireless, true)},
         kWireless},
        {"of equals the first in kernel order wins",
         {link("enp0s31f6", kWired), link("wlp2s0", kWireless)},
         kWired},
        {"in a container the up virtual interface wins",
         {link("ifb0", Mac{0xaa, 0x8d, 0x2e, 0x69, 0xb1, 0xfd}, false), link("eth0", kVeth, true)},
         kVeth},
        {"zero and multicast addresses are unusable",
         {link("dummy0", kLoopback), link("mc0", Mac{0x01, 0x00, 0x5e, 0, 0, 1})},
         std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkFacts::primaryMacAddress(c.list, backed), c.expected) << c.what;
}

TEST(NetworkFactsTest, MacAddressesPrintAsLowerCaseHexPairs) {
    EXPECT_EQ(NetworkFacts::formatMac(kWired), "3c:52:82:0a:1b:ff");
    EXPECT_EQ(NetworkFacts::formatMac(Mac{0xAB, 0xCD, 0xEF, 0, 1, 2}), "ab:cd:ef:00:01:02");
}

TEST(NetworkFactsTest, DeviceLookupRefusesNamesThatLeaveTheFolder) {
    for (const char* name : {"", ".", "..", "../../etc", "a/b"}) {
        EXPECT_FALSE(NetworkFacts::isDeviceBacked(name, "/")) << name;
    }
}

TEST(NetworkFactsLiveTest, TheKernelListHasLoopbackAndTheFallbackAgreesOnFormat) {
    int error = -1;
    auto list = NetworkFacts::interfaceAddresses(&error);
    EXPECT_EQ(error, 0);
    bool sawLoopback = false;
    for (const auto& entry : list) sawLoopback = sawLoopback || entry.ipv4 == "127.0.0.1";
    EXPECT_TRUE(sawLoopback);
    if (auto mac = NetworkFacts::macFromInterfaceConfig()) {
        EXPECT_TRUE(NetworkFacts::isUsableMac(*mac));
    }
}

}  // namespace
