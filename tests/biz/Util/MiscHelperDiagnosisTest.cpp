#include "Biz/Util/MiscHelper.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using ko::MiscHelper;
namespace fs = std::filesystem;

fs::path diagnosisTestFile(const std::string& name, const std::string& text) {
    const fs::path path = fs::temp_directory_path() / ("ko_diag_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(MiscHelperDiagnosisTest, Ipv4Texts) {
    for (const char* good : {"1.2.3.4", "255.255.255.255", "0.0.0.0", "10.20.30.40"})
        EXPECT_TRUE(MiscHelper::isValidIpAddr(good)) << good;
    for (const char* bad : {"1.2.3", "1.2.3.256", "1.2.3.-1", "1111.222.333.44", "1.2.3.4.5", "1.2.a.4",
                            "1..2.3", "100.200.100.2000", ""})
        EXPECT_FALSE(MiscHelper::isValidIpAddr(bad)) << bad;
    EXPECT_EQ(MiscHelper::getVisibleIpStr(0), "");
    EXPECT_EQ(MiscHelper::getVisibleIpStr(0x7F000001u), "1.0.0.127");
}

TEST(MiscHelperDiagnosisTest, HostsFileChecks) {
    kotest::LogCapture log;
    const auto hosts = diagnosisTestFile("hosts",
                                         "127.0.0.1 localhost\n"
                                         "# 10.0.0.1 im.zantoko.test\n"
                                         "10.0.0.2 a.zantoko.test b.zantoko.test\n"
                                         "  10.0.0.3   c+d.zantoko.test  \n");
    const std::vector<std::tuple<std::string, bool>> cases = {
        {"https://im.zantoko.test/x", false},  // only a commented line names it
        {"https://a.zantoko.test/x", false},   // a line with a second name
        {"https://c+d.zantoko.test/x", true},  // "." and "+" taken literally
        {"https://cxd.zantoko.test/x", false}, {"https://cdd.zantoko.test/x", false},
        {"https://LOCALHOST:80/", true},
    };
    for (const auto& [url, expected] : cases) {
        bool isHosts = false;
        EXPECT_EQ(MiscHelper::checkHostsFileForURLString(url, &isHosts, hosts), expected) << url;
        EXPECT_EQ(isHosts, expected) << url;
    }
    EXPECT_FALSE(MiscHelper::checkHostsFileForURLString("https://localhost/", nullptr, "/nonexistent/hosts"));

    EXPECT_FALSE(MiscHelper::isContainUnusualHost(" # 1.2.3.4 im.zantoko.test", {"im.zantoko.test"}));
    EXPECT_TRUE(MiscHelper::isContainUnusualHost("1.2.3.4  im.zantoko.test", {"im.zantoko.test"}));
    EXPECT_FALSE(MiscHelper::isContainUnusualHost("   ", {"im.zantoko.test"}));
    EXPECT_TRUE(MiscHelper::isHaveHost({"x.test", "b.zantoko.test"}, hosts));
    EXPECT_FALSE(MiscHelper::isHaveHost({"im.zantoko.test"}, hosts));
    EXPECT_FALSE(MiscHelper::isHaveHost({"localhost"}, "/nonexistent/hosts"));
    EXPECT_EQ(log.errorsContaining("user have unusual host, 10.0.0.2a.zantoko.testb.zantoko.test"), 1);
    fs::remove(hosts);
}

TEST(MiscHelperDiagnosisTest, MemoryFiguresAddUp) {
    const auto meminfo = diagnosisTestFile("meminfo",
                                           "MemTotal:        8000000 kB\n"
                                           "MemFree:         1000000 kB\n"
                                           "MemAvailable:    6000000 kB\n"
                                           "Buffers:          500000 kB\n"
                                           "Cached:          2500000 kB\n"
                                           "SwapCached:            0 kB\n");
    const auto figures = MiscHelper::memoryFigures(meminfo);
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->total, 8000000ull * 1024);
    EXPECT_EQ(figures->cached, 3000000ull * 1024);
    EXPECT_EQ(figures->used, 4000000ull * 1024);
    EXPECT_EQ(figures->freeShown, 4000000ull * 1024);
    EXPECT_EQ(figures->total, figures->used + figures->freeShown);
    EXPECT_EQ(figures->pressure, 25);

    const auto broken = diagnosisTestFile("meminfo_broken", "MemTotal: 0 kB\nMemFree: 0 kB\n");
    EXPECT_FALSE(MiscHelper::memoryFigures(broken));
    EXPECT_FALSE(MiscHelper::memoryFigures("/nonexistent/meminfo"));
    const auto live = MiscHelper::memoryFigures();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->total, live->used + live->freeShown);
    fs::remove(meminfo);
    fs::remove(broken);
}

TEST(MiscHelperDiagnosisTest, InnerNetworkStatusText) {
    EXPECT_EQ(MiscHelper::getKoNDSInnerWorkStatusStr(0), "unknown");
    EXPECT_EQ(MiscHelper::getKoNDSInnerWorkStatusStr(1), "true");
    EXPECT_EQ(MiscHelper::getKoNDSInnerWorkStatusStr(2), "false");
    EXPECT_EQ(MiscHelper::getKoNDSInnerWorkStatusStr(7), "unknown");
}

}  // namespace
