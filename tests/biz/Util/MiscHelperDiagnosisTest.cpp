#include "Biz/Util/MiscHelper.h"

#include "biz/fakes/FakeBusiness.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <unistd.h>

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
    const auto user = std::make_shared<kotest::FakeCharacter>(7, 2);
    user->m_visibleIp = 0x0A0B0C0Du;
    EXPECT_EQ(MiscHelper::getVisibleIpStr(std::shared_ptr<ko::IKoBMUser>(user)), "13.12.11.10");
    EXPECT_EQ(MiscHelper::getVisibleIpStr(std::shared_ptr<ko::IKoBMUser>()), "");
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

TEST(MiscHelperDiagnosisTest, ProxySettingsFromEnvironmentAndApplication) {
    using Env = std::map<std::string, std::string>;
    const auto reader = [](const Env& env) -> MiscHelper::EnvReader {
        return [env](const char* name) -> std::optional<std::string> {
            const auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional(it->second);
        };
    };
    struct Case {
        Env env;
        std::string application;
        bool http;
        bool https;
        std::string httpsHostPort;
    };
    const Case cases[] = {
        {{}, "", false, false, ""},
        {{{"http_proxy", "http://proxy.test:3128/"}}, "", true, false, ""},
        {{{"HTTPS_PROXY", "user:pw@sproxy.test:8443"}}, "", false, true, "sproxy.test:8443"},
        {{{"https_proxy", "http://sproxy.test"}}, "", false, true, "sproxy.test:80"},
        {{{"https_proxy", "http://sproxy.test:notaport"}}, "", false, false, ""},
        {{{"http_proxy", ""}}, "", false, false, ""},
        {{{"http_proxy", "http://proxy.test:3128"}}, "app.test:9000", true, true, "app.test:9000"},
    };
    for (const auto& c : cases) {
        const auto settings = MiscHelper::getSystemProxySettings(reader(c.env), c.application);
        SCOPED_TRACE(settings.dump());
        EXPECT_EQ(settings.value("HTTPEnable", 0) == 1, c.http);
        EXPECT_EQ(settings.value("HTTPSEnable", 0) == 1, c.https);
        EXPECT_EQ(MiscHelper::isHaveProxy(settings), c.http || c.https);
        if (!c.httpsHostPort.empty()) {
            EXPECT_EQ(settings["HTTPSProxy"].get<std::string>() + ":" +
                          std::to_string(settings["HTTPSPort"].get<int>()),
                      c.httpsHostPort);
        }
    }
}

TEST(MiscHelperDiagnosisTest, ProxyCheckOfAUrlHonoursTheExceptions) {
    kotest::LogCapture log;
    const auto settings = MiscHelper::getSystemProxySettings(
        [](const char* name) -> std::optional<std::string> {
            if (std::string(name) == "https_proxy") return "http://proxy.test:3128";
            if (std::string(name) == "no_proxy") return "localhost, .inner.test";
            return std::nullopt;
        },
        "");
    const std::vector<std::tuple<std::string, bool>> cases = {
        {"https://im.zantoko.test/x", true},
        {"http://im.zantoko.test/x", false},  // only an https proxy is set
        {"https://localhost/x", false},
        {"https://a.inner.test/x", false},
        {"https://inner.test/x", false},
        {"https://notinner.test/x", true},
        {"", false},
    };
    const auto noHosts = diagnosisTestFile("nohosts", "");
    for (const auto& [url, expected] : cases) {
        bool isHosts = true;
        EXPECT_EQ(MiscHelper::checkHttpProxyForURLString(url, &isHosts, settings, noHosts), expected) << url;
        if (expected) {
            EXPECT_FALSE(isHosts) << url;
        }
    }
    // A hosts-file line wins over the proxy and says so.
    const auto hosts = diagnosisTestFile("hosts2", "10.1.1.1 im.zantoko.test\n");
    bool isHosts = false;
    EXPECT_TRUE(
        MiscHelper::checkHttpProxyForURLString("https://im.zantoko.test/", &isHosts, settings, hosts));
    EXPECT_TRUE(isHosts);
    fs::remove(noHosts);
    fs::remove(hosts);
}

TEST(MiscHelperDiagnosisTest, HostsTextReportAndServiceHosts) {
    kotest::LogCapture log;
    const auto hosts = diagnosisTestFile("hosts3", std::string(1200, 'h'));
    EXPECT_EQ(MiscHelper::getSystemHostStr(hosts), std::string(1000, 'h'));
    EXPECT_EQ(MiscHelper::getSystemHostStr("/nonexistent/hosts"), "");
    MiscHelper::printUserHostsSettings(nlohmann::ordered_json::object(), "/nonexistent/hosts");
    bool reported = false;
    for (const auto& line : log.lines()) reported |= line.message == "用户代理设置-hosts文件:无";
    EXPECT_TRUE(reported);
    // The test deployment's IM web server, web portal and passport hosts.
    EXPECT_EQ(MiscHelper::allUnusualHost(nullptr),
              (std::vector<std::string>{"im.zantoko.test", "www.zantoko.test", "passport.zantoko.test"}));
    fs::remove(hosts);
}

TEST(MiscHelperDiagnosisTest, SuspiciousProcessesFromProcCommandLines) {
    const fs::path proc = fs::temp_directory_path() / ("ko_diag_proc_" + std::to_string(::getpid()));
    const auto process = [&](const std::string& pid, const std::string& commandLine) {
        fs::create_directories(proc / pid);
        std::ofstream(proc / pid / "cmdline", std::ios::binary) << commandLine;
    };
    process("12", std::string("/opt/kaspersky/kesl/bin/kesl\0--daemon\0", 38));
    process("3", std::string("/usr/bin/KASPERSKY-agent\0", 25));
    process("40", std::string("/usr/bin/bash\0-c\0echo hi\0", 25));
    process("self", std::string("/opt/kaspersky/x\0", 17));  // not a process number
    process("41", "");                                       // a kernel thread
    EXPECT_EQ(MiscHelper::suspiciousProcesses({"Kaspersky"}, proc),
              "3 /usr/bin/KASPERSKY-agent\r\n12 /opt/kaspersky/kesl/bin/kesl --daemon\r\n");
    EXPECT_EQ(MiscHelper::suspiciousProcesses({}, proc), "");
    EXPECT_EQ(MiscHelper::suspiciousProcesses({"Kaspersky"}, proc / "missing"), "");
    // The live scan runs without a shell and finds this test binary by name.
    EXPECT_NE(MiscHelper::suspiciousProcesses({"ko_biz_tests"}).find(std::to_string(::getpid()) + " "),
              std::string::npos);
    fs::remove_all(proc);
}

TEST(MiscHelperDiagnosisTest, NameResolutionAndDiskLine) {
    kotest::LogCapture log;
    EXPECT_EQ(MiscHelper::resolveIpByHost(""), "");
    EXPECT_EQ(MiscHelper::resolveIpByHost("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(MiscHelper::resolveIpByHost("localhost"), "127.0.0.1");
    EXPECT_EQ(MiscHelper::resolveIpByHost("no-such-host.invalid"), "no-such-host.invalid");
    EXPECT_EQ(log.errorsContaining("无法从当前Host获取IP地址:no-such-host.invalid"), 1);
    MiscHelper::printDiskInfo();
    bool logged = false;
    for (const auto& line : log.lines()) logged |= line.message.rfind("磁盘空间(空闲/总共):", 0) == 0;
    EXPECT_TRUE(logged);
}
