// Network detection end to end: commands through the process-wide holder,
// checks against loopback ports and 127.0.0.1, results through the recording
// callback. One "second" of the checks is shortened, so no test waits for
// the design's intervals.
#include "netdetect/NetDetectCore.h"
#include "netdetect/NetDetectCoreHolder.h"
#include "netdetect/PingWorker.h"

#include "core/CoreLogCapture.h"
#include "core/TransportTestKit.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <thread>

namespace kocore {
namespace {

using namespace std::chrono_literals;
using boost::property_tree::ptree;

ptree parse(const std::string& text) {
    ptree tree;
    std::istringstream in(text);
    boost::property_tree::read_json(in, tree);
    return tree;
}

std::vector<ptree> children(const ptree& node) {
    std::vector<ptree> out;
    for (const auto& [name, child] : node) out.push_back(child);
    return out;
}

bool icmpSocketOpens() {
    netchecker::PingWorker::SocketKind kind;
    const int fd = netchecker::PingWorker::openIcmpSocket(&kind);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

constexpr const char* kNoIcmp =
    "no ICMP socket opens here: datagram sockets need net.ipv4.ping_group_range to hold this group, raw "
    "sockets need root";

// Reports whether it was called on the thread that made it.
class ThreadNotingCallback : public IKoCoreNetDetectCallback {
public:
    void reportNetStatus(const char* json) override {
        onCallerThread = std::this_thread::get_id() == m_caller;
        text = json;
    }
    bool onCallerThread = false;
    std::string text;

private:
    std::thread::id m_caller = std::this_thread::get_id();
};

class NetDetectCoreE2E : public ::testing::Test {
protected:
    void SetUp() override {
        NetDetectCoreHolder::instance().core()->setSecondLength(20ms);
        NetDetectCallbackHolder::instance() = &callback;
    }
    // The detection thread may still be returning from a report: stopping it
    // (a join) ends that before the callback goes.
    void TearDown() override {
        NetDetectCallbackHolder::instance() = nullptr;
        NetDetectCoreHolder::instance().core()->deInit();
    }
    ptree detect(const std::string& command) {
        const std::size_t before = callback.reports.count();
        NetDetectCoreHolder::instance().netDetect(command.c_str());
        auto text = callback.reports.waitFor(before + 1);
        EXPECT_TRUE(text);
        return text ? parse(*text) : ptree();
    }
    kotest::RecordingNetDetectCallback callback;
};

TEST_F(NetDetectCoreE2E, ConnectItemsInAddressThenPortOrder) {
    kotest::LoopbackPeer open([](kotest::PeerConn& conn) { conn.holdUntilStopped(); });
    kotest::RefusedPort refused;
    const std::string command = R"([{"trace_id": "c1", "busi_type": "connect", "timeout": 3000, "addrs": [
        {"ip": "127.0.0.1", "ports": [)" +
                                std::to_string(open.port()) + "," + std::to_string(refused.port()) +
                                R"(]}, {"ip": "127.0.0.1", "ports": [70000]}]}])";
    const ptree result = detect(command);
    EXPECT_EQ(result.get<std::string>("errcode"), "0");
    const auto results = children(result.get_child("results"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].get<std::string>("trace_id"), "c1");
    EXPECT_EQ(results[0].get<std::string>("busi_type"), "connect");
    const auto items = children(results[0].get_child("items"));
    ASSERT_EQ(items.size(), 3u);
    const struct {
        int port;
        const char* success;
    } expected[] = {{open.port(), "true"}, {refused.port(), "false"}, {70000, "false"}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].get<std::string>("host"), "127.0.0.1");
        EXPECT_EQ(items[i].get<std::string>("ip"), "");
        EXPECT_EQ(items[i].get<int>("port"), expected[i].port);
        EXPECT_EQ(items[i].get<std::string>("success"), expected[i].success) << i;
        EXPECT_GE(items[i].get<int>("timeused"), 0);
        EXPECT_FALSE(items[i].get_child_optional("pkgsent"));
    }
}

TEST_F(NetDetectCoreE2E, PingItemWithTwoAddresses) {
    if (!icmpSocketOpens()) GTEST_SKIP() << kNoIcmp;
    // "" pings the deployment's default target, 127.0.0.1 in the tests.
    const ptree result = detect(
        R"([{"trace_id": "p1", "busi_type": "ping", "querycount": 3, "timeout": 60000,
             "addrs": [{"ip": "127.0.0.1"}, {"ip": ""}, {"ip": "::1"}]}])");
    const auto items = children(children(result.get_child("results"))[0].get_child("items"));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].get<std::string>("host"), "127.0.0.1");
    EXPECT_EQ(items[1].get<std::string>("host"), "");
    for (int i : {0, 1}) {
        EXPECT_EQ(items[i].get<std::string>("ip"), "127.0.0.1");
        EXPECT_EQ(items[i].get<int>("pkgsent"), 3);
        EXPECT_EQ(items[i].get<int>("pkgreceived"), 3);
        EXPECT_GT(items[i].get<double>("min"), 0);
        EXPECT_LE(items[i].get<double>("min"), items[i].get<double>("max"));
        EXPECT_FALSE(items[i].get_child_optional("port"));
    }
    EXPECT_EQ(items[2].get<std::string>("ip"), "");
    EXPECT_EQ(items[2].get<std::string>("pkgsent"), "0");
    EXPECT_EQ(items[2].get<std::string>("avg"), "0");
}

TEST_F(NetDetectCoreE2E, UnsupportedKindGivesAnEmptyItemListAndTheRestRuns) {
    kotest::CoreLogCapture log;
    kotest::RefusedPort refused;
    const ptree result = detect(R"([{"trace_id": "x", "busi_type": "traceroute", "addrs": [{"ip": "a"}]},
        {"busi_type": "Connect", "addrs": [{"ip": "127.0.0.1", "ports": [1]}]},
        {"busi_type": "connect", "addrs": [{"ip": "127.0.0.1", "ports": [)" +
                                std::to_string(refused.port()) + "]}]}]");
    const auto results = children(result.get_child("results"));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].get<std::string>("items"), "");
    EXPECT_EQ(results[1].get<std::string>("items"), "");  // the kind word is case-sensitive
    EXPECT_EQ(children(results[2].get_child("items")).size(), 1u);
    const auto lines = log.lines();
    EXPECT_TRUE(std::count(lines.begin(), lines.end(), "not support traceroute"));
}

TEST_F(NetDetectCoreE2E, MalformedCommandsAreAnsweredOnTheCallersThread) {
    ThreadNotingCallback noting;
    NetDetectCallbackHolder::instance() = &noting;
    const std::string errorText = "{\n    \"errcode\": \"1\",\n    \"results\": \"\"\n}\n";
    for (const char* command :
         {"", "[]", "{}", "not json", "[{\"addrs\": [{\"ip\": \"a\", \"ports\": [\"x\"]}]}]"}) {
        noting.text.clear();
        NetDetectCoreHolder::instance().netDetect(command);
        EXPECT_EQ(noting.text, errorText) << command;  // delivered before netDetect returned
        EXPECT_TRUE(noting.onCallerThread) << command;
    }
    noting.text.clear();
    NetDetectCoreHolder::instance().core()->netDetect(nullptr);
    EXPECT_EQ(noting.text, errorText);
}

TEST_F(NetDetectCoreE2E, CommandsReportInTheOrderGiven) {
    kotest::RefusedPort refused;
    const std::string port = std::to_string(refused.port());
    for (const char* trace : {"first", "second", "third"})
        NetDetectCoreHolder::instance().netDetect(
            (std::string(R"([{"trace_id": ")") + trace +
             R"(", "busi_type": "connect", "addrs": [{"ip": "127.0.0.1", "ports": [)" + port + "]}]}]")
                .c_str());
    ASSERT_TRUE(callback.reports.waitFor(3));
    const auto reports = callback.reports.all();
    const char* order[] = {"first", "second", "third"};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(children(parse(reports[i]).get_child("results"))[0].get<std::string>("trace_id"), order[i]);
}

TEST_F(NetDetectCoreE2E, WithoutCallbackTheResultIsDropped) {
    NetDetectCallbackHolder::instance() = nullptr;
    NetDetectCoreHolder::instance().netDetect("[]");  // answered at once, to nobody
    NetDetectCallbackHolder::instance() = &callback;
    detect(R"([{"busi_type": "none"}])");
    EXPECT_EQ(callback.reports.count(), 1u);
}

TEST(NetDetectCoreTest, RestartsAfterDeInitAndRunsWhatWasQueued) {
    kotest::RecordingNetDetectCallback callback;
    NetDetectCallbackHolder::instance() = &callback;
    const auto core = NetDetectCoreHolder::instance().core();
    core->deInit();
    core->deInit();  // twice is harmless
    core->netDetect(R"([{"trace_id": "queued", "busi_type": "none"}])");
    EXPECT_FALSE(callback.reports.waitFor(1, 100ms));  // stopped: the job waits
    core->init();
    const auto text = callback.reports.waitFor(1);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"queued\""), std::string::npos);
    NetDetectCallbackHolder::instance() = nullptr;
    core->deInit();
}

}  // namespace
}  // namespace kocore
