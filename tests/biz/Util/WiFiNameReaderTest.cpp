#include "Biz/Util/WiFiNameReader.h"

#include <gtest/gtest.h>

namespace {

using ko::Subprocess;
using ko::WiFiNameReader;

TEST(WiFiNameReaderTest, TheActiveLineGivesTheNameWithEscapesUndone) {
    struct Case {
        const char* output;
        const char* ssid;
    };
    const std::vector<Case> cases = {
        {"no:Neighbours\nyes:Office WLAN\nno:Guest\n", "Office WLAN"},
        {"yes:cafe\\:5G\\\\x\n", "cafe:5G\\x"},
        {"yes:\n", ""},  // hidden network
        {"no:A\nno:B\n", ""},
        {"", ""},
        {"yes:first\r\nyes:second\n", "first"},
        {"noyes:x\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WiFiNameReader::ssidFromTerseOutput(c.output), c.ssid) << c.output;
}

TEST(WiFiNameReaderTest, AsksWithoutAShellInTheCLocaleWithATimeOut) {
    std::vector<std::string> asked;
    std::chrono::milliseconds timeout{0};
    auto runner = [&](const std::vector<std::string>& argv, std::chrono::milliseconds t) {
        asked = argv;
        timeout = t;
        Subprocess::Result r;
        r.exitStatus = 0;
        r.output = "yes:Home\n";
        return r;
    };
    EXPECT_EQ(WiFiNameReader::currentSsid(runner), "Home");
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0], "env");
    EXPECT_EQ(asked[1], "LC_ALL=C");
    EXPECT_EQ(asked[2], "nmcli");
    EXPECT_EQ(timeout, WiFiNameReader::kTimeout);
}

TEST(WiFiNameReaderTest, AFailingSlowOrMissingClientGivesTheEmptyText) {
    auto answer = [](Subprocess::Result r) {
        return [r](const std::vector<std::string>&, std::chrono::milliseconds) { return r; };
    };
    Subprocess::Result missing;
    missing.startError = "nmcli: No such file or directory";
    Subprocess::Result slow;
    slow.timedOut = true;
    slow.output = "yes:partial\n";
    Subprocess::Result failed;
    failed.exitStatus = 8;  // NetworkManager not running
    failed.output = "yes:stale\n";
    for (const auto& r : {missing, slow, failed}) EXPECT_EQ(WiFiNameReader::currentSsid(answer(r)), "");
}

TEST(WiFiNameReaderLiveTest, TheRealQueryAnswersWithinItsTimeOut) {
    auto begin = std::chrono::steady_clock::now();
    std::string ssid = WiFiNameReader::currentSsid();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, WiFiNameReader::kTimeout + std::chrono::seconds(3));
    EXPECT_EQ(ssid.find('\n'), std::string::npos);
}

}  // namespace
