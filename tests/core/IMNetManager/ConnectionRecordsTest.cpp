// The link's connection records: attempt list and last-connect record, their
// JSON texts compared byte for byte with golden files.
#include "IMNetManager/ConnectionRecords.h"
#include "support/TestEnvironment.h"

#include "core/CoreLogCapture.h"

#include <boost/asio/error.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using kocore::ConnectionRecords;
using kocore::IpItem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string golden(const std::string& name) {
    std::ifstream in(kotest::sourcePath("tests/data/connection/") + name, std::ios::binary);
    EXPECT_TRUE(in) << "missing golden file " << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Three candidates of three kinds, as the configuration hands them out.
std::vector<IpItem> threeCandidates() {
    return {IpItem("6.6.6.1", {5001}, IpItem::kIpList), IpItem("1.1.1.3", {443, 8080}, IpItem::kGp),
            IpItem("1.1.1.4", {443, 8080}, IpItem::kGpb)};
}

TEST(ConnectionRecordsTest, SecondAddressAnswersGolden) {
    ConnectionRecords records;
    records.startConnect(threeCandidates(), 12, 37);
    records.connected("1.1.1.3", 8080);
    EXPECT_EQ(std::string(records.get_connection_stat_info()), golden("attempts_second_answers.json"));
    EXPECT_EQ(std::string(records.get_LastSuccessConnectInfo()), golden("last_connect_success.json"));
}

TEST(ConnectionRecordsTest, AllFailedGolden) {
    ConnectionRecords records;
    records.startConnect(threeCandidates(), 12, 37);
    records.allFailed();
    EXPECT_EQ(std::string(records.get_connection_stat_info()), golden("attempts_all_failed.json"));
    EXPECT_EQ(std::string(records.get_LastSuccessConnectInfo()), golden("last_connect_initial.json"));
}

TEST(ConnectionRecordsTest, CloseWithSystemErrorGolden) {
    ConnectionRecords records;
    records.startConnect(threeCandidates(), 12, 37);
    records.connected("1.1.1.3", 8080);
    kotest::CoreLogCapture log;
    records.closed(301, boost::asio::error::connection_reset);
    EXPECT_EQ(std::string(records.get_LastSuccessConnectInfo()), golden("last_connect_closed.json"));
    bool logged = false;
    for (const auto& line : log.lines())
        logged |= line.find("on socket closed, err:301, LastConnectInfo:") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(ConnectionRecordsTest, FirstAddressAnsweringDropsTheRest) {
    ConnectionRecords records;
    records.startConnect({IpItem("a", {1}, 2), IpItem("b", {2}, 2)}, 0, 0);
    records.connected("a", 0);
    const auto body = records.body();
    ASSERT_EQ(body.alarms.size(), 1u);
    EXPECT_EQ(body.alarms[0].detail.emsg, "connected");
    EXPECT_THAT(body.alarms[0].detail.port, ElementsAre(0));
}

TEST(ConnectionRecordsTest, AnswerFromAnUnlistedHostChangesNoEntry) {
    ConnectionRecords records;
    records.startConnect({IpItem("a", {1}, 2), IpItem("b", {2}, 2)}, 0, 0);
    records.connected("c", 9);
    const auto body = records.body();
    ASSERT_EQ(body.alarms.size(), 2u);
    EXPECT_EQ(body.alarms[1].detail.emsg, "connect time out");
    EXPECT_EQ(records.lastConnectInfo().ip, "c");
}

TEST(ConnectionRecordsTest, StatTextIsTakenOnce) {
    ConnectionRecords records;
    EXPECT_STREQ(records.get_connection_stat_info(), "");
    records.startConnect(threeCandidates(), 0, 0);
    EXPECT_STRNE(records.get_connection_stat_info(), "");
    EXPECT_STREQ(records.get_connection_stat_info(), "");
    EXPECT_EQ(records.get_ips_stat_info(), nullptr);
}

TEST(ConnectionRecordsTest, CloseWithoutErrorKeepsTheLastSuccess) {
    ConnectionRecords records;
    records.startConnect(threeCandidates(), 0, 0);
    records.connected("6.6.6.1", 5001);
    records.startConnect(threeCandidates(), 0, 0);
    records.closed(101, boost::system::error_code());
    EXPECT_EQ(std::string(records.get_LastSuccessConnectInfo()),
              golden("last_connect_after_clean_close.json"));
    for (const auto& alarm : records.body().alarms) EXPECT_EQ(alarm.detail.emsg, "no network");
}

TEST(ConnectionRecordsTest, KindNamesAndResolutionTimes) {
    struct Case {
        int kind;
        const char* name;
        uint64_t dnstime;
    };
    const Case cases[] = {{0, "NULL", 0}, {1, "debug", 0},  {2, "fixed", 0}, {3, "gp", 12}, {4, "gpb", 37},
                          {5, "", 0},     {6, "iplist", 0}, {7, "cache", 0}, {9, "", 0}};
    std::vector<IpItem> items;
    for (const Case& c : cases) items.emplace_back("h" + std::to_string(c.kind), std::vector<int>{1}, c.kind);
    kotest::CoreLogCapture log;
    ConnectionRecords records;
    records.startConnect(items, 12, 37);
    const auto body = records.body();
    ASSERT_EQ(body.alarms.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].kind);
        EXPECT_EQ(body.alarms[i].detail.type, cases[i].name);
        EXPECT_EQ(body.alarms[i].detail.dnstime, cases[i].dnstime);
        EXPECT_EQ(body.alarms[i].detail.retry, static_cast<int>(i));
        EXPECT_EQ(body.alarms[i].stage, "conn_srv");
        EXPECT_EQ(body.alarms[i].ecode, 1);
    }
    bool logged = false;
    for (const auto& line : log.lines()) logged |= line.find("$$$$$$5") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The getters run on the application's thread while the link fills.
TEST(ConnectionRecordsTest, GettersAndFillingMayOverlap) {
    ConnectionRecords records;
    std::thread link([&] {
        for (int i = 0; i < 500; ++i) {
            records.startConnect(threeCandidates(), 1, 2);
            records.connected("1.1.1.3", 443);
            records.closed(301, boost::asio::error::connection_reset);
        }
    });
    for (int i = 0; i < 500; ++i) {
        const std::string stat = records.get_connection_stat_info();
        const std::string last = records.get_LastSuccessConnectInfo();
        EXPECT_THAT(last, HasSubstr("login_info"));
    }
    link.join();
}

}  // namespace
