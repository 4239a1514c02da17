#include "transport/IpsPoll.h"

#include "transport/IpRecord.h"
#include "transport/IpSortHelper.h"
#include "util/KoTick.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <string>
#include <vector>

namespace {

using kocore::IpItem;
using kocore::IpRecord;
using kocore::IpSortHelper;
using kocore::IpsPoll;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

constexpr int64_t kIpsPollStart = 10'000'000;
constexpr int64_t kLifetime = kocore::iputils::kRecordLifetimeMs;

std::atomic<int64_t> g_ipsPollNow{kIpsPollStart};
int64_t ipsPollClock() {
    return g_ipsPollNow.load();
}

IpItem item(const std::string& ip, int type, std::vector<int> ports = {443}) {
    return IpItem(ip, ports, type);
}

std::vector<std::string> ipsOf(const std::vector<IpItem>& items) {
    std::vector<std::string> ips;
    for (const IpItem& i : items) ips.push_back(i.ip);
    return ips;
}

// A random source that plays back a script and records every bound asked.
struct ScriptedRandom {
    std::deque<std::size_t> script;
    std::vector<std::size_t> bounds;

    IpSortHelper::RandomSource source() {
        return [this](std::size_t bound) {
            bounds.push_back(bound);
            if (script.empty()) {
                ADD_FAILURE() << "unscripted draw of bound " << bound;
                return std::size_t{0};
            }
            const std::size_t value = script.front();
            script.pop_front();
            EXPECT_LT(value, bound);
            return value;
        };
    }
};

class IpsPollTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_ipsPollNow = kIpsPollStart;
        kocore::koutils::setMonotonicTickSource(&ipsPollClock);
    }
    void TearDown() override { kocore::koutils::setMonotonicTickSource(nullptr); }

    std::vector<IpItem> connectIps() {
        std::vector<IpItem> out;
        pool.getConnectIps(out);
        return out;
    }

    IpsPoll pool;
    ScriptedRandom random;
};

TEST_F(IpsPollTest, WithoutRecordsTheListFollowsTheSources) {
    pool.setRandomSource(random.source());
    pool.setHighestIp(item("7.7.7.7", IpItem::kFixed));  // the pool makes it a cached host
    pool.setServerIps({item("6.0.0.1", IpItem::kIpList), item("6.0.0.2", IpItem::kIpList)});
    pool.setDnsP1Ips(item("4.4.4.4", IpItem::kGpb));
    pool.setDnsIPs(item("3.3.3.3", IpItem::kGp));
    pool.setHardCodeIps(
        {item("2.0.0.1", IpItem::kFixed), item("2.0.0.2", IpItem::kFixed), item("2.0.0.3", IpItem::kFixed)});
    // Shuffle of the three fixed addresses: position 2 swaps with 0, position
    // 1 stays. The tail needs no draws: nothing is recorded.
    random.script = {0, 1};

    const std::vector<IpItem> out = connectIps();

    EXPECT_THAT(ipsOf(out), ElementsAre("7.7.7.7", "6.0.0.1", "6.0.0.2", "4.4.4.4", "3.3.3.3", "2.0.0.1",
                                        "2.0.0.2", "2.0.0.3"));
    EXPECT_EQ(out.front().type, IpItem::kCache);
    EXPECT_THAT(random.bounds, ElementsAre(3, 2));
}

TEST_F(IpsPollTest, SameIpInSeveralSourcesKeepsTheFirstInSourceOrder) {
    struct Case {
        const char* name;
        bool inCache, inServer, inP1, inDns, inHard;
        int expectedType;
    };
    const Case cases[] = {
        {"cache beats all", true, true, true, true, true, IpItem::kCache},
        {"pushed beats resolved and static", false, true, true, true, true, IpItem::kIpList},
        {"second host beats main host", false, false, true, true, true, IpItem::kGpb},
        {"main host beats static", false, false, false, true, true, IpItem::kGp},
        {"static alone", false, false, false, false, true, IpItem::kFixed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IpsPoll fresh;
        const std::string ip = "1.2.3.4";
        if (c.inCache) fresh.setHighestIp(item(ip, IpItem::kCache));
        if (c.inServer) fresh.setServerIps({item(ip, IpItem::kIpList), item(ip, IpItem::kIpList)});
        if (c.inP1) fresh.setDnsP1Ips(item(ip, IpItem::kGpb));
        if (c.inDns) fresh.setDnsIPs(item(ip, IpItem::kGp));
        if (c.inHard) fresh.setHardCodeIps({item(ip, IpItem::kFixed)});
        std::vector<IpItem> out;
        fresh.getConnectIps(out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].type, c.expectedType);
    }
}

TEST_F(IpsPollTest, CachedHostNeedsAnIpAndAPort) {
    pool.setHighestIp(item("7.7.7.7", IpItem::kCache, {}));
    pool.setServerIps({item("6.0.0.1", IpItem::kIpList)});
    EXPECT_THAT(ipsOf(connectIps()), ElementsAre("6.0.0.1"));

    // The same address still comes through another source.
    pool.setServerIps({item("6.0.0.1", IpItem::kIpList), item("7.7.7.7", IpItem::kIpList)});
    EXPECT_THAT(connectIps(), ::testing::Contains(::testing::Field(&IpItem::type, IpItem::kIpList)));
    EXPECT_THAT(ipsOf(connectIps()), ElementsAre("6.0.0.1", "7.7.7.7"));

    pool.setHighestIp(IpItem());  // cleared
    pool.setServerIps({});
    EXPECT_TRUE(connectIps().empty());
}

TEST_F(IpsPollTest, OutputIsAppendedAfterWhatTheCallerHolds) {
    pool.setServerIps({item("6.0.0.1", IpItem::kIpList)});
    std::vector<IpItem> out{item("9.9.9.9", IpItem::kIpList), item("6.0.0.1", IpItem::kIpList)};
    pool.getConnectIps(out);
    EXPECT_THAT(ipsOf(out), ElementsAre("9.9.9.9", "6.0.0.1", "6.0.0.1"));
}

TEST_F(IpsPollTest, RecordCountsForLessThanTwentyFourMinutes) {
    struct Case {
        int64_t age;
        bool recorded;
    };
    const Case cases[] = {{0, true}, {kLifetime - 1, true}, {kLifetime, false}, {kLifetime + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        IpsPoll fresh;
        g_ipsPollNow = kIpsPollStart;
        fresh.updateRecord(IpItem("6.0.0.1", {}, IpItem::kNull), true);
        g_ipsPollNow = kIpsPollStart + c.age;
        fresh.setServerIps({item("6.0.0.1", IpItem::kIpList), item("6.0.0.2", IpItem::kIpList)});
        std::vector<IpItem> out;
        fresh.getConnectIps(out);
        // A recorded address leaves the pushed group for the tail.
        if (c.recorded) {
            EXPECT_THAT(ipsOf(out), ElementsAre("6.0.0.2", "6.0.0.1"));
        } else {
            EXPECT_THAT(ipsOf(out), ElementsAre("6.0.0.1", "6.0.0.2"));
        }
    }
}

TEST_F(IpsPollTest, RecordedAddressKeepsCurrentPortsAndType) {
    pool.updateRecord(IpItem("6.0.0.1", {}, IpItem::kNull), false);
    pool.setServerIps({item("6.0.0.1", IpItem::kIpList, {80, 8080})});
    const std::vector<IpItem> out = connectIps();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].type, IpItem::kIpList);
    EXPECT_THAT(out[0].ports, ElementsAre(80, 8080));
    EXPECT_EQ(pool.sortHelper().records().at(0).item.type, IpItem::kIpList);
}

TEST_F(IpsPollTest, HistoryKeepsTheLastEightOutcomes) {
    IpSortHelper helper;
    const IpItem a("1.1.1.1", {}, IpItem::kNull);
    helper.update(a, true);
    for (int i = 0; i < 7; ++i) helper.update(a, false);
    EXPECT_EQ(helper.records().at(0).history, 0x80);
    helper.update(a, false);  // the ninth outcome pushes the first success out
    EXPECT_EQ(helper.records().at(0).history, 0x00);
    helper.update(a, true);
    EXPECT_EQ(helper.records().at(0).history, 0x01);
    ASSERT_EQ(helper.records().size(), 1u);
}

TEST_F(IpsPollTest, UpdateStampsTheOutcomeTimes) {
    IpSortHelper helper;
    const IpItem a("1.1.1.1", {}, IpItem::kNull);
    helper.update(a, false);
    IpRecord r = helper.records().at(0);
    EXPECT_EQ(r.history, 0);
    EXPECT_EQ(r.lastFail, kIpsPollStart);
    EXPECT_EQ(r.lastSuccess, 0);
    EXPECT_EQ(r.lastUpdate, kIpsPollStart);
    g_ipsPollNow = kIpsPollStart + 5;
    helper.update(a, true);
    r = helper.records().at(0);
    EXPECT_EQ(r.history, 1);
    EXPECT_EQ(r.lastFail, kIpsPollStart);
    EXPECT_EQ(r.lastSuccess, kIpsPollStart + 5);
    EXPECT_EQ(r.lastUpdate, kIpsPollStart + 5);
}

TEST_F(IpsPollTest, UnlistedKindsAppearOnlyWithARecord) {
    for (int type : {int{IpItem::kNull}, int{IpItem::kDebug}, int{IpItem::kUnused5}, 9}) {
        SCOPED_TRACE(type);
        IpsPoll fresh;
        fresh.setServerIps({item("1.0.0.1", type), item("1.0.0.2", type)});
        fresh.updateRecord(IpItem("1.0.0.2", {}, IpItem::kNull), true);
        std::vector<IpItem> out;
        fresh.getConnectIps(out);
        EXPECT_THAT(ipsOf(out), ElementsAre("1.0.0.2"));
    }
}

TEST_F(IpsPollTest, CachedHostStaysFirstWhateverItsRecord) {
    pool.setHighestIp(item("7.7.7.7", IpItem::kCache));
    for (int i = 0; i < 8; ++i) pool.updateRecord(item("7.7.7.7", IpItem::kNull), false);
    pool.setServerIps({item("6.0.0.1", IpItem::kIpList)});
    EXPECT_THAT(ipsOf(connectIps()), ElementsAre("7.7.7.7", "6.0.0.1"));
}

TEST_F(IpsPollTest, RecordedAddressesComeBestFirst) {
    // a: 2 successes; b: 1 success, failed earlier than c; c: 1 success.
    pool.setServerIps({item("c", IpItem::kIpList), item("b", IpItem::kIpList), item("a", IpItem::kIpList)});
    pool.updateRecord(item("b", 0), false);
    g_ipsPollNow += 10;
    pool.updateRecord(item("c", 0), false);
    pool.updateRecord(item("a", 0), true);
    pool.updateRecord(item("a", 0), true);
    pool.updateRecord(item("b", 0), true);
    pool.updateRecord(item("c", 0), true);
    EXPECT_THAT(ipsOf(connectIps()), ElementsAre("a", "b", "c"));
}

TEST_F(IpsPollTest, CompareBanItemKeys) {
    auto rec = [](uint8_t history, int64_t lastFail, int64_t lastSuccess) {
        IpRecord r;
        r.history = history;
        r.lastFail = lastFail;
        r.lastSuccess = lastSuccess;
        return r;
    };
    struct Case {
        const char* name;
        IpRecord a, b;
        bool aFirst, bFirst;
    };
    const Case cases[] = {
        {"more successes first", rec(0b0110, 50, 10), rec(0b1000, 0, 90), true, false},
        {"bit position does not matter", rec(0b0001, 5, 5), rec(0b1000, 5, 5), false, false},
        {"equal successes: earlier failure first", rec(0b11, 10, 0), rec(0b11, 20, 99), true, false},
        {"never failed counts as earliest", rec(0b1, 0, 1), rec(0b1, 1, 1), true, false},
        {"then later success first", rec(0b1, 7, 30), rec(0b1, 7, 20), true, false},
        {"all keys equal", rec(0b1, 7, 30), rec(0b1, 7, 30), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kocore::iputils::compareBanItem(c.a, c.b), c.aFirst);
        EXPECT_EQ(kocore::iputils::compareBanItem(c.b, c.a), c.bFirst);
    }
}

TEST_F(IpsPollTest, RandomTailMixesRecordedWithShuffledPool) {
    pool.setRandomSource(random.source());
    pool.setServerIps({item("r1", IpItem::kIpList), item("r2", IpItem::kIpList)});
    pool.setDnsIPs(item("g1", IpItem::kGp));
    pool.setHardCodeIps({item("f1", IpItem::kFixed), item("f2", IpItem::kFixed)});
    pool.updateRecord(item("r1", 0), true);
    pool.updateRecord(item("r2", 0), false);
    // fixed shuffle: swap positions 1 and 0 -> pool P = [f2, f1, g1].
    // Tail: |R|=2,|P|=3: draw 4 -> pool (g1); |R|=2,|P|=2: 1 -> r1;
    //       |R|=1,|P|=2: 2 -> pool (f1); |R|=1,|P|=1: 0 -> r2; then f2 alone.
    random.script = {0, 4, 1, 2, 0};
    EXPECT_THAT(ipsOf(connectIps()), ElementsAre("g1", "r1", "f1", "r2", "f2"));
    EXPECT_THAT(random.bounds, ElementsAre(2, 5, 4, 3, 2));
    EXPECT_TRUE(random.script.empty());
}

TEST_F(IpsPollTest, MainHostGroupIsShuffledBeforeTheFixedGroup) {
    IpSortHelper helper;
    helper.setRandomSource(random.source());
    std::vector<IpItem> list{item("g1", IpItem::kGp), item("g2", IpItem::kGp), item("f1", IpItem::kFixed),
                             item("f2", IpItem::kFixed)};
    random.script = {0, 1};  // gp: swap g2 with g1; fixed: keep
    helper.sort(list);
    // P = [f1, f2, g2, g1], taken from the back.
    EXPECT_THAT(ipsOf(list), ElementsAre("g1", "g2", "f2", "f1"));
}

TEST_F(IpsPollTest, DefaultRandomSourceKeepsEveryAddressOnce) {
    std::vector<std::string> expected;
    std::vector<IpItem> fixed;
    for (int i = 0; i < 20; ++i) {
        expected.push_back("2.0.0." + std::to_string(i));
        fixed.push_back(item(expected.back(), IpItem::kFixed));
    }
    pool.setHardCodeIps(fixed);
    for (int i = 0; i < 5; ++i) pool.updateRecord(fixed[static_cast<std::size_t>(i)], i % 2 == 0);
    EXPECT_THAT(ipsOf(connectIps()), UnorderedElementsAreArray(expected));
}

TEST_F(IpsPollTest, ClearAllCacheKeepsOnlyTheStaticAddresses) {
    pool.setRandomSource(random.source());
    pool.setHighestIp(item("7.7.7.7", IpItem::kCache));
    pool.setServerIps({item("6.0.0.1", IpItem::kIpList)});
    pool.setDnsP1Ips(item("4.4.4.4", IpItem::kGpb));
    pool.setDnsIPs(item("3.3.3.3", IpItem::kGp));
    pool.setHardCodeIps({item("2.0.0.1", IpItem::kFixed)});
    pool.updateRecord(item("2.0.0.1", 0), true);

    pool.clearAllCache();

    EXPECT_TRUE(pool.sortHelper().records().empty());
    EXPECT_THAT(ipsOf(connectIps()), ElementsAre("2.0.0.1"));
    EXPECT_TRUE(random.bounds.empty());
}

TEST_F(IpsPollTest, ClearServerIpsRecordForgetsOnlyThoseAddresses) {
    for (const char* ip : {"a", "b", "c"}) pool.updateRecord(item(ip, 0), true);
    pool.clearServerIpsRecord({item("b", IpItem::kIpList), item("x", IpItem::kIpList)});
    std::vector<std::string> left;
    for (const IpRecord& r : pool.sortHelper().records()) left.push_back(r.item.ip);
    EXPECT_THAT(left, ElementsAre("a", "c"));
}

TEST_F(IpsPollTest, ResolvedSourcesHoldAtMostOneAddress) {
    pool.setDnsIPs(item("3.0.0.1", IpItem::kGp));
    pool.setDnsIPs(item("3.0.0.2", IpItem::kGp));
    pool.setDnsP1Ips(item("4.0.0.1", IpItem::kGpb));
    pool.setDnsP1Ips(IpItem());  // an empty answer empties the source
    EXPECT_THAT(ipsOf(connectIps()), ElementsAre("3.0.0.2"));
}

TEST_F(IpsPollTest, FindHelpers) {
    const std::vector<IpItem> items{item("a", 2, {1}), item("b", 3, {2}), item("a", 4, {3})};
    auto found = kocore::iputils::findIpItem(items, item("a", 0));
    ASSERT_NE(found, items.end());
    EXPECT_EQ(found->type, 2);
    EXPECT_EQ(kocore::iputils::findIpItem(items, item("z", 0)), items.end());

    std::vector<IpRecord> records(1);
    records[0].item = item("a", 0, {});
    records[0].lastUpdate = kIpsPollStart;
    auto record = kocore::iputils::findIpRecord(records, item("a", 6, {5, 6}));
    ASSERT_NE(record, records.end());
    EXPECT_EQ(record->item.type, 6);
    EXPECT_THAT(record->item.ports, ElementsAre(5, 6));

    g_ipsPollNow = kIpsPollStart + kLifetime;  // expired: not found, left untouched
    EXPECT_EQ(kocore::iputils::findIpRecord(records, item("a", 3, {9})), records.end());
    EXPECT_EQ(records[0].item.type, 6);
}

}  // namespace
