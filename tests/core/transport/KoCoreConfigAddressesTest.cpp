// The candidate server addresses of the configuration: sources, NAT64
// rewrite, relocation entries, random picks and the staged selection. Name
// resolution runs through the real resolver over a scripted name service, and
// both clocks are the test's, so nothing touches the network or sleeps.
#include "transport/KoCoreConfig.h"

#include "records/DataCenter.h"
#include "transport/KoDNS.h"
#include "util/KoTick.h"

#include "core/CoreLogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kocore::DataCenter;
using kocore::IpItem;
using kocore::KoCoreConfig;
using kocore::KoDNS;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

std::atomic<int64_t> g_configNow{5'000'000};
int64_t configClock() {
    return g_configNow.load();
}

KoCoreConfig& config() {
    return *KoCoreConfig::instance();
}
DataCenter& dc() {
    return *DataCenter::instance();
}

// A name service answering from a table; each lookup costs `costMs` on the
// test's clock. Unknown names stay unanswered until release().
class ScriptedNames {
public:
    std::map<std::string, std::vector<std::string>> answers;
    std::map<std::string, int64_t> costMs;

    KoCoreConfig::ResolverFactory factory() {
        return [this] {
            return std::make_shared<KoDNS>(
                [this](boost::asio::io_context&, const std::string& host, KoDNS::ResolveDone done) {
                    lookup(host, std::move(done));
                });
        };
    }
    std::vector<std::string> asked() {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    bool waitAsked(std::size_t count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_asked.size() >= count; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        for (auto& done : m_pending) done(std::make_error_code(std::errc::timed_out), {});
        m_pending.clear();
    }

private:
    void lookup(const std::string& host, KoDNS::ResolveDone done) {
        {
            std::lock_guard lock(m_mutex);
            m_asked.push_back(host);
        }
        m_changed.notify_all();
        g_configNow += costMs.count(host) ? costMs[host] : 0;
        const auto answer = answers.find(host);
        if (answer != answers.end()) {
            done(std::error_code(), answer->second);
            return;
        }
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(done));
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_asked;
    std::vector<KoDNS::ResolveDone> m_pending;
};

class KoCoreConfigAddressesTest : public ::testing::Test {
protected:
    void SetUp() override {
        kocore::koutils::setMonotonicTickSource(&configClock);
        config().setResolverFactory(names.factory());
        config().setPickClock([this] { return seconds.load(); });
    }
    void TearDown() override {
        names.release();
        kocore::koutils::setMonotonicTickSource(nullptr);
    }

    std::vector<IpItem> candidates() {
        std::vector<IpItem> out;
        EXPECT_TRUE(config().getIpItems(out));
        return out;
    }

    ScriptedNames names;
    std::atomic<int64_t> seconds{1'700'000'000};
};

std::vector<std::string> ipTextsOf(const std::vector<IpItem>& items) {
    std::vector<std::string> ips;
    for (const IpItem& item : items) ips.push_back(item.ip);
    return ips;
}

std::vector<int> typesOf(const std::vector<IpItem>& items) {
    std::vector<int> types;
    for (const IpItem& item : items) types.push_back(item.type);
    return types;
}

// What srand48(seconds) followed by lrand48() picks among `count`.
std::size_t rand48Index(int64_t seconds, std::size_t count) {
    srand48(static_cast<long>(seconds));
    return static_cast<std::size_t>(lrand48()) % count;
}

bool logHas(const kotest::CoreLogCapture& log, const std::string& needle) {
    for (const auto& line : log.lines())
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

const char* const kAllSources = R"({"host": {
    "host_port": ["443", "8080"],
    "host_name": ["im.example"],
    "host_name_p1": ["p1.example"],
    "host_name_static": ["2.2.2.1", "2.2.2.2"]}})";

const char* const kRelocation =
    R"([{"ip": "6.6.6.1", "ports": [5001]}, {"ip": "6.6.6.9", "ports": [5009], "force": "true"},
        {"ip": "6.6.6.2", "ports": [5002, 5003], "force": 0}])";

TEST_F(KoCoreConfigAddressesTest, Nat64RewriteTable) {
    struct Case {
        bool nat64;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {false, "10.1.2.3", "10.1.2.3"},
        {true, "10.1.2.3", "64:ff9b::10.1.2.3"},
        {false, "64:ff9b::10.1.2.3", "10.1.2.3"},
        {true, "64:ff9b::10.1.2.3", "64:ff9b::10.1.2.3"},
        {false, "2001:db8::1", ""},
        {true, "2001:db8::1", "2001:db8::1"},
        {false, "fe80::1%eth0", ""},
        {false, "im.example", "im.example"},
        {true, "im.example", "im.example"},
        {false, "", ""},
        // The prefix over anything but a dotted IPv4 tail is a real IPv6
        // address: unusable without NAT64, never a mangled host name.
        {false, "64:ff9b::a01:203", ""},
        {false, "64:ff9b::junk", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.in) + (c.nat64 ? " (NAT64)" : ""));
        config().setIPV6Enable(c.nat64);
        IpItem item(c.in, {1, 2}, IpItem::kIpList);
        item.force = true;
        const IpItem out = config().ipAddressChange(item);
        EXPECT_EQ(out.ip, c.out);
        EXPECT_THAT(out.ports, ElementsAre(1, 2));
        EXPECT_EQ(out.type, IpItem::kIpList);
        EXPECT_TRUE(out.force);
    }
}

TEST_F(KoCoreConfigAddressesTest, NoCandidatesBeforeTheFirstLoad) {
    std::vector<IpItem> out{IpItem("keep", {1}, 2)};
    EXPECT_FALSE(config().getIpItems(out));
    EXPECT_THAT(ipTextsOf(out), ElementsAre("keep"));
    EXPECT_EQ(config().clearIpCache(), 0);
    EXPECT_EQ(config().hostPort(), 1863);
}

TEST_F(KoCoreConfigAddressesTest, EverySourceInItsPlace) {
    names.answers = {{"p1.example", {"1.1.1.4"}}, {"im.example", {"192.168.0.7", "1.1.1.3"}}};
    names.costMs = {{"p1.example", 37}, {"im.example", 12}};
    ASSERT_TRUE(config().load(kAllSources));
    config().saveRelocateCfg(kRelocation);
    dc().setCacheHostName("5.5.5.5");
    dc().setCachePort(8000);

    const auto out = candidates();
    ASSERT_EQ(out.size(), 8u);
    // Forced entries first, then the cached host, the pushed list in order,
    // the p1 answer, the host answer, then the static addresses shuffled.
    EXPECT_THAT(ipTextsOf(out), ElementsAre("6.6.6.9", "5.5.5.5", "6.6.6.1", "6.6.6.2", "1.1.1.4", "1.1.1.3",
                                            ::testing::_, ::testing::_));
    const auto ips = ipTextsOf(out);
    EXPECT_THAT(std::vector<std::string>(ips.begin() + 6, ips.end()),
                UnorderedElementsAre("2.2.2.1", "2.2.2.2"));
    EXPECT_THAT(typesOf(out), ElementsAre(6, 7, 6, 6, 4, 3, 2, 2));
    EXPECT_TRUE(out[0].force);
    EXPECT_THAT(out[1].ports, ElementsAre(8000));
    EXPECT_THAT(out[3].ports, ElementsAre(5002, 5003));
    EXPECT_THAT(out[4].ports, ElementsAre(443, 8080));
    EXPECT_THAT(out[7].ports, ElementsAre(443, 8080));
    EXPECT_EQ(config().dnsTime(4), 37);
    EXPECT_EQ(config().dnsTime(3), 12);
    EXPECT_EQ(config().dnsTime(6), 0);
    EXPECT_THAT(names.asked(), ElementsAre("p1.example", "im.example"));

    config().setIPV6Enable(false);  // unchanged mode: only the times reset
    EXPECT_EQ(config().dnsTime(4), 0);
    EXPECT_EQ(config().dnsTime(3), 0);
}

TEST_F(KoCoreConfigAddressesTest, Nat64ModeRewritesEverySource) {
    names.answers = {{"im.example", {"1.1.1.3"}}};
    ASSERT_TRUE(config().load(
        R"({"host": {"host_port": ["443"], "host_name": ["im.example"],
            "host_name_static": ["10.1.2.3", "2001:db8::1"]}})"));
    config().saveRelocateCfg(R"([{"ip": "6.6.6.9", "ports": [1], "force": true}])");

    EXPECT_THAT(ipTextsOf(candidates()), ElementsAre("6.6.6.9", "1.1.1.3", "10.1.2.3"));

    config().setIPV6Enable(true);
    EXPECT_THAT(ipTextsOf(candidates()),
                ElementsAre("64:ff9b::6.6.6.9", "64:ff9b::1.1.1.3", ::testing::_, ::testing::_));
    EXPECT_THAT(ipTextsOf(candidates()), ::testing::IsSupersetOf({"64:ff9b::10.1.2.3", "2001:db8::1"}));
}

TEST_F(KoCoreConfigAddressesTest, WithoutPortsHostsAreDroppedButThePortDefaults) {
    names.answers = {{"im.example", {"1.1.1.3"}}};
    ASSERT_TRUE(config().load(R"({"host": {"host_name": ["im.example"], "host_name_static": ["2.2.2.1"]}})"));
    config().saveRelocateCfg(R"([{"ip": "6.6.6.1", "ports": [5001]}])");
    EXPECT_THAT(ipTextsOf(candidates()), ElementsAre("6.6.6.1"));
    EXPECT_EQ(config().hostPort(), 1863);
    EXPECT_EQ(config().hostPort(), 1863);
}

TEST_F(KoCoreConfigAddressesTest, EmptyNameServiceAnswerGivesNoCandidate) {
    names.answers = {{"im.example", {"8.8.8.8"}}};
    ASSERT_TRUE(config().load(R"({"host": {"host_port": ["443"], "host_name": ["im.example"]}})"));
    EXPECT_TRUE(candidates().empty());
    // No p1 name is configured: nothing was looked up for it.
    EXPECT_THAT(names.asked(), ElementsAre("im.example"));
}

TEST_F(KoCoreConfigAddressesTest, ForgottenCachedHostLeavesThePool) {
    ASSERT_TRUE(config().load(R"({"host": {"host_port": ["443"]}})"));
    dc().setCacheHostName("5.5.5.5");
    dc().setCachePort(8000);
    EXPECT_THAT(ipTextsOf(candidates()), ElementsAre("5.5.5.5"));

    config().setApn("wifi-b");  // another network forgets the cached host
    EXPECT_FALSE(config().isCacheIpOK());
    EXPECT_TRUE(candidates().empty());

    dc().setCacheHostName("5.5.5.5");
    config().setApn("wifi-b");  // the same network keeps it
    EXPECT_TRUE(config().isCacheIpOK());
    EXPECT_EQ(config().clearIpCache(), 1);
    EXPECT_FALSE(config().isCacheIpOK());
    EXPECT_EQ(dc().cachePort(), 65535);
    EXPECT_TRUE(candidates().empty());
}

TEST_F(KoCoreConfigAddressesTest, CachedHostThatCannotBeUsedIsForgotten) {
    dc().setCacheHostName("2001:db8::5");
    dc().setCachePort(443);
    const IpItem cached = config().getCacheHostName();
    EXPECT_EQ(cached.ip, "");
    EXPECT_EQ(cached.type, IpItem::kCache);
    EXPECT_FALSE(config().isCacheIpOK());

    dc().setCacheHostName("10.0.0.1");
    config().setIPV6Enable(true);
    const IpItem rewritten = config().getCacheHostName();
    EXPECT_EQ(rewritten.ip, "64:ff9b::10.0.0.1");
    EXPECT_THAT(rewritten.ports, ElementsAre(443));
}

TEST_F(KoCoreConfigAddressesTest, NeedRelocateIp) {
    EXPECT_TRUE(config().need_relocate_ip("6.6.6.1"));
    config().saveRelocateCfg(kRelocation);
    EXPECT_FALSE(config().need_relocate_ip("6.6.6.1"));
    EXPECT_TRUE(config().need_relocate_ip("6.6.6.2"));
    config().saveRelocateCfg(nullptr);
    EXPECT_TRUE(config().need_relocate_ip("6.6.6.1"));
}

TEST_F(KoCoreConfigAddressesTest, SameRelocationTwiceResetsOnlyOnce) {
    ASSERT_TRUE(config().load(R"({"host": {"host_port": ["443"]}})"));
    config().saveRelocateCfg(kRelocation);
    config().skip_currentip();
    dc().setCacheHostName("5.5.5.5");

    config().saveRelocateCfg(kRelocation);
    EXPECT_TRUE(config().isCacheIpOK());
    EXPECT_EQ(config().BestHost().ip, "6.6.6.9");  // the cursor stayed at 1

    config().saveRelocateCfg(R"([{"ip": "7.7.7.1", "ports": [1]}, {"ip": "7.7.7.2", "ports": [1]},
                                 {"ip": "7.7.7.3", "ports": [1]}])");
    EXPECT_FALSE(config().isCacheIpOK());
    EXPECT_EQ(config().BestHost().ip, "7.7.7.1");
    EXPECT_THAT(ipTextsOf(config().getRelocateIpList()), ElementsAre("7.7.7.1", "7.7.7.2", "7.7.7.3"));
}

TEST_F(KoCoreConfigAddressesTest, MalformedRelocationIsRefusedAndThePreviousListKept) {
    ASSERT_TRUE(config().load(R"({"host": {"host_port": ["443"]}})"));
    config().saveRelocateCfg(kRelocation);
    std::string tooMany = "[";
    for (int i = 0; i < 65; ++i) tooMany += std::string(i ? "," : "") + R"({"ip": "9.9.9.9", "ports": [1]})";
    tooMany += "]";
    std::string manyPorts = R"([{"ip": "9.9.9.9", "ports": [1)";
    for (int i = 0; i < 16; ++i) manyPorts += ",1";
    manyPorts += "]}]";
    const std::string longIp = R"([{"ip": ")" + std::string(256, 'a') + R"(", "ports": [1]}])";
    const std::string huge(KoCoreConfig::kMaxRelocateTextBytes + 1, ' ');
    const std::string texts[] = {
        "not json",
        R"([{"ip": "9.9.9.9", "ports": [1]}, {"ports": [1]}])",
        R"([{"ip": "9.9.9.9"}])",
        R"([{"ip": "9.9.9.9", "ports": ["x"]}])",
        R"([{"ip": "9.9.9.9", "ports": [70000]}])",
        R"([{"ip": "9.9.9.9", "ports": [0]}])",
        R"([{"ip": "9.9.9.9", "ports": "443"}])",
        R"([{"ip": "9.9.9.9", "ports": [1], "force": "yes"}])",
        R"([{"ip": "", "ports": [1]}])",
        R"([{"ip": {"a": 1}, "ports": [1]}])",
        R"(["9.9.9.9"])",
        R"({"a": {"ip": "9.9.9.9", "ports": [1]}})",
        R"("9.9.9.9")",
        tooMany,
        manyPorts,
        longIp,
        huge,
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 80));
        kotest::CoreLogCapture log;
        EXPECT_EQ(config().saveRelocateCfg(text.c_str()), 0);
        EXPECT_TRUE(logHas(log, "refused")) << "no refusal logged";
        EXPECT_FALSE(config().need_relocate_ip("6.6.6.1"));
        EXPECT_THAT(ipTextsOf(config().getRelocateIpList()), ElementsAre("6.6.6.1", "6.6.6.9", "6.6.6.2"));
        EXPECT_THAT(ipTextsOf(candidates()), ElementsAre("6.6.6.9", "6.6.6.1", "6.6.6.2"));
    }
}

TEST_F(KoCoreConfigAddressesTest, HostPortRotates) {
    ASSERT_TRUE(config().load(R"({"host": {"host_port": ["1", "2", "3"]}})"));
    std::vector<int> ports;
    for (int i = 0; i < 5; ++i) ports.push_back(config().hostPort());
    EXPECT_THAT(ports, ElementsAre(1, 2, 3, 1, 2));
}

TEST_F(KoCoreConfigAddressesTest, PicksFollowTheRand48OfTheSecond) {
    ASSERT_TRUE(config().load(
        R"({"host": {"host_port": ["443"], "host_name_static": ["s0", "s1", "s2", "s3", "s4"],
            "host_name_p1": ["p0", "p1", "p2"]}})"));
    for (int64_t s : {int64_t{0}, int64_t{1}, int64_t{1'700'000'123}, int64_t{4'294'967'297}}) {
        SCOPED_TRACE(s);
        seconds = s;
        EXPECT_EQ(config().hostName_static().ip, "s" + std::to_string(rand48Index(s, 5)));
        EXPECT_EQ(config().hostName_p1().ip, "p" + std::to_string(rand48Index(s, 3)));
        EXPECT_EQ(config().hostName_static().ip, config().hostName_static().ip);
    }
}

TEST_F(KoCoreConfigAddressesTest, HostNameAvoidsTheLastPickAcrossSeconds) {
    ASSERT_TRUE(config().load(R"({"host": {"host_name": ["h0", "h1"]}})"));
    // Within one second every draw is the same, so the pick repeats.
    EXPECT_EQ(config().hostName().ip, config().hostName().ip);

    // Find a second whose draw equals the last pick, followed by one that
    // differs: the redraw takes the next second's item.
    const std::string last = config().hostName().ip;
    int64_t s = seconds;
    while ("h" + std::to_string(rand48Index(s, 2)) != last || rand48Index(s + 1, 2) == rand48Index(s, 2)) ++s;
    std::atomic<int64_t> tick{s};
    config().setPickClock([&tick] { return tick++; });
    EXPECT_EQ(config().hostName().ip, "h" + std::to_string(rand48Index(s + 1, 2)));
    config().setPickClock(nullptr);

    EXPECT_EQ(config().hostName(0).ip, "h0");
    EXPECT_EQ(config().hostName(1).ip, "h1");
    EXPECT_EQ(config().hostName(2).ip, "");
    EXPECT_EQ(config().hostName(-1).ip, "");
}

TEST_F(KoCoreConfigAddressesTest, StagedSelectionWalksItsStages) {
    ASSERT_TRUE(config().load(
        R"({"host": {"host_port": ["443"], "host_name": ["h1"], "host_name_p1": ["p1"],
            "host_name_static": ["10.0.0.1"], "cacheip": 1}})"));
    config().saveRelocateCfg(R"([{"ip": "6.6.6.1", "ports": [1]}, {"ip": "6.6.6.2", "ports": [2]}])");
    DataCenter::loginReq().update([](kocore::LoginREQ& r) { r.backup_ip = "9.9.9.9"; });

    EXPECT_EQ(config().getHostNameandPort().ip, "6.6.6.1");
    EXPECT_EQ(config().getHostNameandPort().ip, "6.6.6.1");
    EXPECT_FALSE(config().host_runout());
    config().skip_currentip();
    EXPECT_EQ(config().getHostNameandPort().ip, "6.6.6.2");
    config().skip_currentip();
    // Run out: stages 1 and 2 give the backup address once, then p1 names.
    const IpItem backup = config().getHostNameandPort();
    EXPECT_EQ(backup.ip, "9.9.9.9");
    EXPECT_THAT(backup.ports, ElementsAre(443));
    EXPECT_TRUE(config().host_runout());
    EXPECT_EQ(config().getHostNameandPort().ip, "p1");
    EXPECT_EQ(config().getHostNameandPort().ip, "p1");
    config().skip_currentip();  // no effect outside stage 0

    IpItem queued("4.4.4.4", {4}, IpItem::kNull);
    config().addCacheHost(queued);
    config().setIPV6Enable(true);
    EXPECT_EQ(config().getHostNameandPort().ip, "64:ff9b::4.4.4.4");
    config().setIPV6Enable(false);

    dc().setCacheHostName("5.5.5.5");
    dc().setCachePort(8000);
    const IpItem cached = config().getHostNameandPort();
    EXPECT_EQ(cached.ip, "5.5.5.5");
    EXPECT_EQ(cached.type, IpItem::kCache);
}

TEST_F(KoCoreConfigAddressesTest, StagedSelectionFallsThroughToStaticThenStartsOver) {
    ASSERT_TRUE(config().load(R"({"host": {"host_port": ["443"], "host_name_static": ["10.0.0.1"]}})"));
    EXPECT_EQ(config().getHostNameandPort().ip, "10.0.0.1");
    EXPECT_EQ(config().getHostNameandPort().ip, "10.0.0.1");

    ASSERT_TRUE(config().load(R"({"host": {"host_port": ["443"]}})"));
    const IpItem none = config().getHostNameandPort();
    EXPECT_EQ(none.ip, "");
    EXPECT_EQ(none.type, IpItem::kNull);
    // Back at stage 0: a relocation entry is found again.
    config().saveRelocateCfg(R"([{"ip": "6.6.6.1", "ports": [1]}])");
    EXPECT_EQ(config().getHostNameandPort().ip, "6.6.6.1");
}

TEST_F(KoCoreConfigAddressesTest, LoadClearsQueuedHostsAndStartsAFreshPool) {
    ASSERT_TRUE(config().load(R"({"host": {"host_port": ["443"], "host_name_static": ["10.0.0.1"]}})"));
    IpItem queued("4.4.4.4", {4}, IpItem::kNull);
    config().addCacheHost(queued);
    config().BestHost();  // run out: stage 1
    ASSERT_TRUE(config().load(R"({"host": {"host_port": ["443"], "host_name_static": ["10.0.0.2"]}})"));
    EXPECT_EQ(config().getHostNameandPort().ip, "10.0.0.2");
    EXPECT_THAT(ipTextsOf(candidates()), ElementsAre("10.0.0.2"));
}

// The resolver may block for its whole wait; the dispatcher's network events
// and the relocation push must not queue up behind it.
TEST_F(KoCoreConfigAddressesTest, ResolverWaitHoldsNoLock) {
    ASSERT_TRUE(config().load(R"({"host": {"host_port": ["443"], "host_name_p1": ["slow.example"]}})"));
    auto building = std::async(std::launch::async, [] {
        std::vector<IpItem> out;
        return config().getIpItems(out);
    });
    ASSERT_TRUE(names.waitAsked(1));
    const auto start = std::chrono::steady_clock::now();
    config().setApn("wifi-c");
    config().setIPV6Enable(true);
    config().updateIpStatus("1.2.3.4", true);
    config().saveRelocateCfg(R"([{"ip": "6.6.6.1", "ports": [1]}])");
    EXPECT_FALSE(config().need_relocate_ip("6.6.6.1"));
    EXPECT_EQ(config().hostPort(), 443);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(KoCoreConfig::kDnsWaitMs));
    EXPECT_TRUE(building.get());
}

TEST_F(KoCoreConfigAddressesTest, ConcurrentUseIsSafe) {
    names.answers = {{"im.example", {"1.1.1.3"}}};
    const char* text = R"({"host": {"host_port": ["443"], "host_name": ["im.example"],
                           "host_name_static": ["10.0.0.1"]}})";
    ASSERT_TRUE(config().load(text));
    std::atomic<bool> stop{false};
    std::thread events([&] {
        for (int i = 0; !stop; ++i) {
            config().setIPV6Enable(i % 2 == 0);
            config().setApn(i % 3 == 0 ? "a" : "b");
            config().updateIpStatus("10.0.0.1", i % 2 == 0);
            config().saveRelocateCfg(i % 4 ? R"([{"ip": "6.6.6.1", "ports": [1], "force": true}])" : "");
        }
    });
    std::thread staged([&] {
        while (!stop) {
            config().getHostNameandPort();
            config().skip_currentip();
        }
    });
    for (int i = 0; i < 200; ++i) {
        std::vector<IpItem> out;
        EXPECT_TRUE(config().getIpItems(out));
        if (i % 50 == 0) config().load(text);
    }
    stop = true;
    events.join();
    staged.join();
}

}  // namespace
