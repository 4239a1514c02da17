#include "records/DataCenter.h"

#include "util/KoCoreMemory.h"
#include "util/KoTick.h"

#include "core/CoreLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using kocore::DataCenter;

std::atomic<int64_t> g_now{1'000'000};
int64_t fakeClock() {
    return g_now.load();
}

class DataCenterTest : public ::testing::Test {
protected:
    void SetUp() override { kocore::koutils::setMonotonicTickSource(&fakeClock); }
    void TearDown() override { kocore::koutils::setMonotonicTickSource(nullptr); }
    static void advanceSeconds(int64_t seconds) { g_now += seconds * 1000; }
};

bool logHas(const std::vector<std::string>& lines, const std::string& needle) {
    for (const auto& line : lines)
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

TEST_F(DataCenterTest, FreshCacheDefaults) {
    DataCenter* dc = DataCenter::instance();
    EXPECT_EQ(dc, DataCenter::instance());
    EXPECT_EQ(dc->retryCacheTimes(), 3);
    EXPECT_EQ(dc->cachePort(), 65535);
    EXPECT_FALSE(dc->isCacheHost());
    EXPECT_FALSE(dc->isSecondVerifyMode());
    EXPECT_EQ(DataCenter::loginReq().get().secondPlatformData(), nullptr);
    EXPECT_EQ(DataCenter::extension().get().sessionidlength, 0);
}

TEST_F(DataCenterTest, CachedHostLivesEighteenHundredSecondsFromItsFirstSetting) {
    struct Case {
        const char* name;
        int64_t resetSameAfter;  // seconds after the first setting, or -1
        int64_t readAfter;
        const char* expected;
    };
    const Case cases[] = {
        {"1800 s: still there", -1, 1800, "im.example"},
        {"1801 s: forgotten", -1, 1801, ""},
        {"same name at 1000 s does not renew", 1000, 1801, ""},
        {"same name at 1000 s, read at 1800 s", 1000, 1800, "im.example"},
    };
    DataCenter* dc = DataCenter::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dc->setCacheHostName("");
        dc->setCacheHostName("im.example");
        const int64_t start = g_now;
        if (c.resetSameAfter >= 0) {
            g_now = start + c.resetSameAfter * 1000;
            dc->setCacheHostName("im.example");
        }
        g_now = start + c.readAfter * 1000;
        EXPECT_TRUE(dc->isCacheHost());  // expiry applies only on reading the name
        EXPECT_EQ(dc->cacheHostName(), c.expected);
        EXPECT_EQ(dc->isCacheHost(), std::string(c.expected) != "");
    }
}

TEST_F(DataCenterTest, ANewNameRestartsItsLifeAndTheEmptyNameForgetsAtOnce) {
    DataCenter* dc = DataCenter::instance();
    dc->setCacheHostName("a.example");
    advanceSeconds(1000);
    dc->setCacheHostName("b.example");
    advanceSeconds(1800);
    EXPECT_EQ(dc->cacheHostName(), "b.example");
    dc->setCacheHostName("");
    EXPECT_FALSE(dc->isCacheHost());
    dc->setCachePort(8080);
    EXPECT_EQ(dc->cachePort(), 8080);
}

TEST_F(DataCenterTest, RetryCountStopsAtZeroAndLogsEachStep) {
    kotest::CoreLogCapture log;
    DataCenter* dc = DataCenter::instance();
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        dc->retryCacheTimesCountDown();
        seen.push_back(dc->retryCacheTimes());
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0, 0}));
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"retryCacheTimesCountDown: 2 ", "retryCacheTimesCountDown: 1 ",
                                        "retryCacheTimesCountDown: 0 ", "retryCacheTimesCountDown: 0 "}));
    dc->resetRetryCacheTimes();
    EXPECT_EQ(dc->retryCacheTimes(), 3);
}

TEST_F(DataCenterTest, LoginRequestCopiesOwnTheirSecondPlatformData) {
    kocore::enable_memory_record = true;
    kocore::LoginREQ original;
    original.account = "alice";
    original.targetserver = 1;
    ASSERT_TRUE(original.setSecondPlatformData("hello", 5));

    kocore::LoginREQ copy;
    copy.setSecondPlatformData("old", 3);  // freed by the assignment
    copy = original;
    EXPECT_EQ(copy.account, "alice");
    EXPECT_EQ(copy.targetserver, 1);
    ASSERT_EQ(copy.secondPlatformDataLength(), 5);
    EXPECT_NE(copy.secondPlatformData(), original.secondPlatformData());
    EXPECT_EQ(std::memcmp(copy.secondPlatformData(), "hello", 6), 0);  // 6th byte is the zero

    // Exactly the two live buffers are recorded, each of 6 bytes.
    const auto records = kocore::MemoryRecordSnapshot();
    ASSERT_EQ(records.size(), 2u);
    for (const auto& r : records) EXPECT_EQ(r.size, 6);

    copy = copy;  // self-assignment keeps the data
    EXPECT_EQ(std::string(copy.secondPlatformData()), "hello");

    // Through the cache: the stored request is a third, independent copy.
    DataCenter::loginReq().set(original);
    original.setSecondPlatformData(nullptr, 0);
    EXPECT_EQ(std::string(DataCenter::loginReq().get().secondPlatformData()), "hello");
    EXPECT_EQ(original.secondPlatformData(), nullptr);

    kocore::LoginREQ moved(std::move(copy));
    EXPECT_EQ(moved.secondPlatformDataLength(), 5);
    kocore::enable_memory_record = false;
}

TEST_F(DataCenterTest, SessionIdIsHeldOnlyAtThirtySixCharacters) {
    kocore::LoginAckExtension ext;
    const std::string id(36, 'c');
    EXPECT_TRUE(ext.setSessionId(id));
    EXPECT_EQ(ext.sessionidlength, 37);
    EXPECT_EQ(ext.sessionIdText(), id);

    EXPECT_FALSE(ext.setSessionId("short"));
    EXPECT_EQ(ext.sessionidlength, 0);
    EXPECT_EQ(ext.sessionIdText(), "");

    ext.setSessionId(id);
    ext.ClearSession();
    EXPECT_EQ(ext.sessionidlength, 0);
    EXPECT_EQ(ext.sessionid[0], 0);
    EXPECT_FALSE(ext.hasSessionId());
}

TEST_F(DataCenterTest, RiskParamsComeFromTheApplicationRecordInOrder) {
    kocore::risk_params raw{};
    raw.model = "X1";
    raw.size = "13in";
    raw.wifi_ssid = "bmV0";
    const kocore::RiskParams params = kocore::RiskParams::fromRecord(raw);
    EXPECT_EQ(params.model, "X1");
    EXPECT_EQ(params.size, "13in");
    EXPECT_EQ(params.wifi_ssid, "bmV0");
    EXPECT_EQ(params.imei, "");
    const auto& fields = kocore::RiskParams::fields();
    EXPECT_STREQ(fields.front().name, "model");
    EXPECT_STREQ(fields[20].name, "wifi_ssid");
    EXPECT_STREQ(fields.back().name, "size");
}

TEST_F(DataCenterTest, DumpsNeverCarrySecrets) {
    const std::vector<std::string> secrets = {
        "PW-secret", "ZT-cookie", "PT-token", "ST-token",
        "KO-token",  "KS-kouss",  "AC-token", "SESSION-0123456789-0123456789-01234",
        "UK0-key",   "UK1-key",   "SP-data"};
    kocore::LoginREQ req;
    req.account = "alice";
    req.password = secrets[0];
    req.ztuss = secrets[1];
    req.ptoken = secrets[2];
    req.stoken = secrets[3];
    req.ko_token = secrets[4];
    req.kouss = secrets[5];
    req.setSecondPlatformData(secrets[10].data(), static_cast<int>(secrets[10].size()));
    DataCenter::loginReq().set(req);
    DataCenter::extension().update([&](kocore::LoginAckExtension& ext) {
        ext.ztuss = secrets[1];
        ext.ptoken = secrets[2];
        ext.stoken = secrets[3];
        ext.kouss = secrets[5];
        ext.acc_token = secrets[6];
        ext.setSessionId(secrets[7] + "X");
    });
    DataCenter::keyinfo().set({secrets[8], secrets[9]});
    DataCenter::instance()->setCacheHostName("im.example");

    kotest::CoreLogCapture log;
    DataCenter::instance()->dumpSelf();
    const auto lines = log.lines();
    EXPECT_TRUE(logHas(lines, "--account: alice"));
    EXPECT_TRUE(logHas(lines, "--cachehostname:im.example "));
    EXPECT_TRUE(logHas(lines, "--ztuss: ******"));
    EXPECT_TRUE(logHas(lines, " --sessionid: ******"));
    EXPECT_TRUE(logHas(lines, " --userquerykey1:  ******"));
    for (const auto& secret : secrets) EXPECT_FALSE(logHas(lines, secret)) << secret;
}

// Writers on three threads and a reader: every copy read must be one whole
// write, never a mix (run under the thread sanitizer as well).
TEST_F(DataCenterTest, RecordsStayWholeUnderConcurrentUse) {
    DataCenter::loginReq().set(kocore::LoginREQ());
    DataCenter::extension().set(kocore::LoginAckExtension());
    std::atomic<bool> stop{false};
    auto writer = [&](char tag) {
        kocore::LoginREQ req;
        req.account = std::string(64, tag);
        req.password = std::string(64, tag);
        req.setSecondPlatformData(req.account.data(), 64);
        for (int i = 0; i < 2000; ++i) {
            DataCenter::loginReq().set(req);
            DataCenter::extension().update([&](kocore::LoginAckExtension& ext) {
                ext.setSessionId(std::string(36, tag));
                ext.keep_alive = tag;
            });
            DataCenter::instance()->setCacheHostName(std::string(1, tag) + ".example");
            DataCenter::instance()->setSecondVerifyMode(tag == 'a');
        }
    };
    int torn = 0;
    std::thread reader([&] {
        while (!stop) {
            const kocore::LoginREQ req = DataCenter::loginReq().get();
            if (req.account.empty()) continue;
            const char tag = req.account[0];
            if (req.password != std::string(64, tag) ||
                std::string(req.secondPlatformData(), 64) != req.account)
                ++torn;
            const auto ext = DataCenter::extension().get();
            if (ext.keep_alive != 0 &&
                ext.sessionIdText() != std::string(36, static_cast<char>(ext.keep_alive)))
                ++torn;
            (void)DataCenter::instance()->cacheHostName();
        }
    });
    std::thread a(writer, 'a'), b(writer, 'b'), c(writer, 'c');
    a.join();
    b.join();
    c.join();
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
