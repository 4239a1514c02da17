#include "transport/KoCoreConfig.h"

#include "core/CoreLogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using kocore::KoCoreConfig;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

KoCoreConfig& coreConfig() {
    return *KoCoreConfig::instance();
}

// Every cached getter, in one comparable record.
struct Cached {
    int enablePb, fastLogin, cacheIp, checkXml2Pb, printSendXml, printSendPb, printReceivedPb;
    int defaultInterval, minInterval, echoInterval, disableCount;
    bool operator==(const Cached&) const = default;
};

Cached readCached() {
    KoCoreConfig& c = coreConfig();
    return {c.isEnablePB(),     c.isEnableFastLogin(),   c.isEnableCacheIp(),         c.isCheckXml2Pb(),
            c.isPrintSendXml(), c.isPrintSendPBString(), c.isPrintReceivedPBString(), c.defaultInterval(),
            c.miniInterval(),   c.echoInterval(),        c.isHaveDisablePbList()};
}

constexpr Cached kDefaults{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Every cached setting away from its default, as a deployment would write it.
const char* const kFullConfig = R"({
  "retry_login": {"interval": ["10", "15"]},
  "host": {"host_name": ["im.example"], "host_port": ["443"], "cacheip": 1},
  "client": {"imversion": "1.2.3", "client_type": "1", "pc_code": "pc", "platform": "linux"},
  "redirect_times": "0",
  "keep_alive": {"default_interval": "120", "min_interval": 30, "default_echo_interval": "15"},
  "debug": {"enablepb": "1", "fastlogin": 0, "checkxml2pb": 1, "printsendxml": "1",
            "printsendpbstring": 1, "printreceivedpbstring": " 1 ",
            "disable_pb_list": ["msg_msg_request_r", "Msg_msg_request_s"]}
})";

constexpr Cached kFullCached{1, 0, 1, 1, 1, 1, 1, 120, 30, 15, 2};

TEST(KoCoreConfigTest, DefaultsBeforeAnyLoad) {
    EXPECT_EQ(readCached(), kDefaults);
    EXPECT_EQ(coreConfig().reloginInterval(0), 16);
    EXPECT_EQ(coreConfig().getString("client.platform", ""), "");
    EXPECT_EQ(coreConfig().getInteger("debug.enablepb", 7), 7);
    EXPECT_EQ(coreConfig().retryMaxDelay(), 200u);
    std::string key = "ABC";
    EXPECT_EQ(coreConfig().isDisablePb(key), 0);
    EXPECT_EQ(key, "ABC");
}

TEST(KoCoreConfigTest, LoadFillsEveryCacheAndSetting) {
    EXPECT_TRUE(coreConfig().load(kFullConfig));
    EXPECT_EQ(readCached(), kFullCached);
    EXPECT_EQ(coreConfig().getString("client.imversion", "?"), "1.2.3");
    EXPECT_EQ(coreConfig().getString("client.pc_code", "?"), "pc");
    EXPECT_EQ(coreConfig().getString("redirect_times", "?"), "0");
    EXPECT_EQ(coreConfig().arrayItem("host.host_name", 0), "im.example");
}

TEST(KoCoreConfigTest, SwitchesReadTheirTextAsAnInteger) {
    struct Case {
        const char* value;
        int enablePb;
    };
    const Case cases[] = {{R"("1")", 1}, {R"(" 1 ")", 1},  {"1", 1},        {"2", 2},         {"true", 0},
                          {"false", 0},  {R"("true")", 0}, {R"("abc")", 0}, {R"("12x")", 0},  {R"("")", 0},
                          {"null", 0},   {"1.0", 0},       {"[1]", 0},      {R"({"v":1})", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(coreConfig().load(std::string(R"({"debug":{"enablepb":)") + c.value + "}}"));
        EXPECT_EQ(coreConfig().isEnablePB(), c.enablePb);
    }
    // Fast login keeps its default of 1 when unreadable.
    ASSERT_TRUE(coreConfig().load(R"({"debug":{"fastlogin":true}})"));
    EXPECT_EQ(coreConfig().isEnableFastLogin(), 1);
}

TEST(KoCoreConfigTest, BrokenTextAfterAGoodOneKeepsEverySetting) {
    ASSERT_TRUE(coreConfig().load(kFullConfig));
    for (const char* broken : {"{", "not json", R"({"debug":{"enablepb":"0"})", "{\"a\":1,}"}) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(coreConfig().load(broken));
        EXPECT_EQ(readCached(), kFullCached);
        EXPECT_EQ(coreConfig().reloginInterval(1), 15);
        EXPECT_EQ(coreConfig().getString("client.platform", ""), "linux");
        std::string key = "msg_msg_request_r";
        EXPECT_EQ(coreConfig().isDisablePb(key), 1);
    }
}

TEST(KoCoreConfigTest, BrokenFirstTextLeavesTheDefaults) {
    EXPECT_FALSE(coreConfig().load("{\"debug\":"));
    EXPECT_EQ(readCached(), kDefaults);
}

TEST(KoCoreConfigTest, AGoodTextReplacesThePreviousOneWhole) {
    ASSERT_TRUE(coreConfig().load(kFullConfig));
    ASSERT_TRUE(coreConfig().load(R"({"debug":{"printsendxml":"1"}})"));
    Cached expected = kDefaults;
    expected.printSendXml = 1;
    EXPECT_EQ(readCached(), expected);
    EXPECT_EQ(coreConfig().reloginInterval(0), 16);
    EXPECT_EQ(coreConfig().getString("client.platform", "none"), "none");
}

TEST(KoCoreConfigTest, ReloginIntervalReadsTheListThenSixteen) {
    ASSERT_TRUE(coreConfig().load(R"({"retry_login":{"interval":["10","15"]}})"));
    EXPECT_EQ(coreConfig().reloginInterval(0), 10);
    EXPECT_EQ(coreConfig().reloginInterval(1), 15);
    EXPECT_EQ(coreConfig().reloginInterval(2), 16);
    EXPECT_EQ(coreConfig().reloginInterval(1000), 16);
    EXPECT_EQ(coreConfig().reloginInterval(-1), 16);
    // Entries read as atoi reads them.
    ASSERT_TRUE(coreConfig().load(R"({"retry_login":{"interval":["7s","x",-1]}})"));
    EXPECT_EQ(coreConfig().reloginInterval(0), 7);
    EXPECT_EQ(coreConfig().reloginInterval(1), 0);
    EXPECT_EQ(coreConfig().reloginInterval(2), -1);
}

TEST(KoCoreConfigTest, SetRetryLoginIntervalBracketsTheTextAndCapsTheDelay) {
    kotest::CoreLogCapture log;
    ASSERT_TRUE(coreConfig().load(R"({"retry_login":{"interval":["10","15","20"]}})"));
    EXPECT_TRUE(coreConfig().set_retrylogin_interval("5,10", 50000));
    EXPECT_EQ(coreConfig().arrayCount("retry_login.interval"), 2);
    EXPECT_EQ(coreConfig().reloginInterval(0), 5);
    EXPECT_EQ(coreConfig().reloginInterval(1), 10);
    EXPECT_EQ(coreConfig().reloginInterval(2), 16);
    EXPECT_EQ(coreConfig().retryMaxDelay(), 10000u);
    EXPECT_THAT(
        log.lines(),
        Contains("OK! (KoCoreConfig::set_retrylogin_interval) , max_delay_ms = 10000, jsoncfg is: [5,10]"));

    EXPECT_TRUE(coreConfig().set_retrylogin_interval("[3", 700));
    EXPECT_EQ(coreConfig().reloginInterval(0), 3);
    EXPECT_EQ(coreConfig().retryMaxDelay(), 700u);
    EXPECT_TRUE(coreConfig().set_retrylogin_interval("8]", 0));
    EXPECT_EQ(coreConfig().reloginInterval(0), 8);
    EXPECT_EQ(coreConfig().retryMaxDelay(), 0u);
}

TEST(KoCoreConfigTest, SetRetryLoginIntervalWithBadTextKeepsThePrevious) {
    kotest::CoreLogCapture log;
    ASSERT_TRUE(coreConfig().set_retrylogin_interval("5,10", 4000));
    log.clear();
    EXPECT_FALSE(coreConfig().set_retrylogin_interval("abc", 100));
    EXPECT_FALSE(coreConfig().set_retrylogin_interval("1,,2", 100));
    EXPECT_FALSE(coreConfig().set_retrylogin_interval("", 100));
    EXPECT_FALSE(coreConfig().set_retrylogin_interval(nullptr, 100));
    EXPECT_EQ(coreConfig().arrayCount("retry_login.interval"), 2);
    EXPECT_EQ(coreConfig().reloginInterval(1), 10);
    EXPECT_EQ(coreConfig().retryMaxDelay(), 4000u);
    const auto lines = log.lines();
    EXPECT_THAT(lines, Contains("failed!!! (KoCoreConfig::set_retrylogin_interval) , jsoncfg is: [abc]"));
    EXPECT_THAT(lines, Contains("failed!!!, jsoncfg is NULL!!! (KoCoreConfig::set_retrylogin_interval)"));
}

TEST(KoCoreConfigTest, DisableListLowerCasesTheKeyAndComparesEntriesAsWritten) {
    ASSERT_TRUE(coreConfig().load(kFullConfig));
    EXPECT_EQ(coreConfig().isHaveDisablePbList(), 2);
    struct Case {
        const char* key;
        int disabled;
        const char* keyAfter;
    };
    const Case cases[] = {
        {"MSG_msg_request_R", 1, "msg_msg_request_r"},
        {"msg_msg_request_r", 1, "msg_msg_request_r"},
        {"Msg_msg_request_s", 0, "msg_msg_request_s"},  // the entry has a capital: never matches
        {"msg_msg_request_s", 0, "msg_msg_request_s"},
        {"msg_msg_request", 0, "msg_msg_request"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::string key = c.key;
        EXPECT_EQ(coreConfig().isDisablePb(key), c.disabled);
        EXPECT_EQ(key, c.keyAfter);
    }
}

TEST(KoCoreConfigTest, EmptyDisableListLeavesTheKeyAlone) {
    ASSERT_TRUE(coreConfig().load(R"({"debug":{"disable_pb_list":[]}})"));
    EXPECT_EQ(coreConfig().isHaveDisablePbList(), 0);
    std::string key = "MSG_X_R";
    EXPECT_EQ(coreConfig().isDisablePb(key), 0);
    EXPECT_EQ(key, "MSG_X_R");
}

TEST(KoCoreConfigTest, LoadStepsCanRunAlone) {
    ASSERT_TRUE(coreConfig().load(R"({"debug":{"disable_pb_list":["a_b_c"]}})"));
    ASSERT_TRUE(coreConfig().setString("debug.disable_pb_list..", "x_y_z"));
    ASSERT_EQ(coreConfig().arrayCount("debug.disable_pb_list"), 1);
    ASSERT_TRUE(coreConfig().load(R"({"debug":{"disable_pb_list":["a_b_c","d_e_f"]}})"));
    std::string key = "d_e_f";
    EXPECT_EQ(coreConfig().isDisablePb(key), 1);
    ASSERT_TRUE(coreConfig().setString("debug.disable_pb_list", ""));
    coreConfig().CheckDisablePbList();
    EXPECT_EQ(coreConfig().isHaveDisablePbList(), 2);
    coreConfig().initdisablepblist();
    EXPECT_EQ(coreConfig().isDisablePb(key), 1);
    // Once loaded, the cached switches keep their values through the step.
    ASSERT_TRUE(coreConfig().setInteger("debug.enablepb", 1));
    coreConfig().loadmainparameter();
    EXPECT_EQ(coreConfig().isEnablePB(), 0);
}

TEST(KoCoreConfigTest, SettersCreateNodesAndLeaveTheCachesAlone) {
    ASSERT_TRUE(coreConfig().load(R"({"client":{"platform":"linux"}})"));
    EXPECT_TRUE(coreConfig().setString("client.platform", "mac"));
    EXPECT_TRUE(coreConfig().setString("a.b.c", "deep"));
    EXPECT_TRUE(coreConfig().setInteger("debug.enablepb", 1));
    EXPECT_EQ(coreConfig().getString("client.platform", ""), "mac");
    EXPECT_EQ(coreConfig().getString("a.b.c", ""), "deep");
    EXPECT_EQ(coreConfig().getInteger("debug.enablepb", 0), 1);
    EXPECT_EQ(coreConfig().getString("debug.enablepb", ""), "1");
    EXPECT_EQ(coreConfig().isEnablePB(), 0);
}

TEST(KoCoreConfigTest, ArrayAccessOutsideTheArray) {
    kotest::CoreLogCapture log;
    ASSERT_TRUE(coreConfig().load(R"({"host":{"host_name":["a","b"]}})"));
    log.clear();
    EXPECT_EQ(coreConfig().arrayCount("host.host_name"), 2);
    EXPECT_EQ(coreConfig().arrayItem("host.host_name", 1), "b");
    EXPECT_EQ(coreConfig().arrayItem("host.host_name", 2), "");
    EXPECT_EQ(coreConfig().arrayItem("host.host_name", -1), "");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(coreConfig().arrayCount("host.host_name_p1"), 0);
    EXPECT_EQ(coreConfig().arrayItem("host.host_name_p1", 0), "");
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_THAT(log.lines()[0], HasSubstr("exception caught: "));
}

TEST(KoCoreConfigTest, DumpSelfWritesOneLine) {
    kotest::CoreLogCapture log;
    coreConfig().dumpSelf();
    coreConfig().CheckLogLevel();
    EXPECT_THAT(log.lines(), ElementsAre("Config "));
}

// One thread loads two configurations in turn while others read every cached
// setting and the disable list; each answer must belong to one of the two
// (or to the defaults, before the first load has finished).
TEST(KoCoreConfigTest, ConcurrentLoadsAndReads) {
    const std::string configA = kFullConfig;
    const std::string configB = R"({"debug":{"enablepb":"0","fastlogin":"1","disable_pb_list":["x_y_z"]},
        "keep_alive":{"default_interval":"60","min_interval":"5","default_echo_interval":"9"}})";
    constexpr Cached kB{0, 1, 0, 0, 0, 0, 0, 60, 5, 9, 1};
    constexpr int kLoads = 400;

    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    auto reader = [&] {
        long reads = 0;
        while (!done.load() || reads < 100) {
            const Cached seen = readCached();
            const bool known = [&] {
                auto pick = [&](auto field) {
                    const int v = seen.*field;
                    return v == kFullCached.*field || v == kB.*field || v == kDefaults.*field;
                };
                return pick(&Cached::enablePb) && pick(&Cached::fastLogin) && pick(&Cached::cacheIp) &&
                       pick(&Cached::checkXml2Pb) && pick(&Cached::printSendXml) &&
                       pick(&Cached::printSendPb) && pick(&Cached::printReceivedPb) &&
                       pick(&Cached::defaultInterval) && pick(&Cached::minInterval) &&
                       pick(&Cached::echoInterval) && pick(&Cached::disableCount);
            }();
            std::string key = "MSG_msg_request_R";
            const int disabled = coreConfig().isDisablePb(key);
            if (!known || disabled < 0 || disabled > 1) bad.fetch_add(1);
            ++reads;
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) readers.emplace_back(reader);
    std::thread retrier([&] {
        for (int i = 0; !done.load(); ++i) {
            coreConfig().set_retrylogin_interval(i % 2 ? "5,10" : "20", 1000);
            const int first = coreConfig().reloginInterval(0);
            if (first != 5 && first != 20 && first != 10 && first != 16) bad.fetch_add(1);
        }
    });
    for (int i = 0; i < kLoads; ++i) coreConfig().load(i % 2 ? configB : configA);
    done = true;
    for (auto& t : readers) t.join();
    retrier.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(readCached(), kB);
}

}  // namespace
