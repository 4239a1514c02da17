// What the launch and the menu do on disk: the plug-in link under a temporary
// HOME, the rewrite of the manual server setting, the version record with the
// executable's extended attributes, and the machine record read from fixtures.
#include "Biz/Log/LogHelper.h"
#include "UI/logic/AppVersionCheck.h"
#include "UI/logic/MediaPluginLink.h"
#include "UI/logic/TcpConnSetting.h"
#include "UI/logic/UserSystemInfo.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace {

namespace fs = std::filesystem;

bool launchLogged(const kotest::LogCapture& log, const std::string& text, int level) {
    for (const auto& line : log.lines())
        if (line.level == level && line.message.find(text) != std::string::npos) return true;
    return false;
}

std::string fileText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A fresh HOME with the program's plug-in folder in it; HOME restored afterwards.
class MediaPluginLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* home = std::getenv("HOME")) savedHome = home;
        fs::remove_all(root);
        fs::create_directories(home);
        fs::create_directories(source);
        ::setenv("HOME", home.c_str(), 1);
        defaults.setObject(ko::MediaPluginLink::kFolderKey, ".mozilla/plugins");
    }
    void TearDown() override {
        if (savedHome)
            ::setenv("HOME", savedHome->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

    std::optional<std::string> savedHome;
    fs::path root = kotest::dataRoot() / "plugin-link";
    fs::path home = root / "home";
    fs::path source = root / "app" / "lib" / "zantoko" / "plugins" / "komedia.plugin";
    fs::path target = home / ".mozilla" / "plugins" / "komedia.plugin";
    ko::UserDefaults defaults{root / "defaults.json"};
};

TEST_F(MediaPluginLinkTest, TheLinkEndsPointingAtTheProgramsPluginWhateverWasThere) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& target, const fs::path& source)> prepare;
        const char* line;  // the INFO line that tells the case apart; null: none
    };
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    const std::vector<Case> cases = {
        {"nothing at the target", [](auto&, auto&) {}, nullptr},
        {"a dangling link", [&](auto& t, auto&) { fs::create_symlink(root / "gone", t); }, nullptr},
        {"a link elsewhere", [&](auto& t, auto&) { fs::create_symlink(elsewhere, t); },
         "komedia.plugin软链接拷贝成功--->"},
        {"the same link", [](auto& t, auto& s) { fs::create_symlink(s, t); },
         "komedia.plugin原身和软链接一致--->"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home / ".mozilla");
        fs::create_directories(target.parent_path());
        c.prepare(target, source);
        kotest::LogCapture log;
        ko::MediaPluginLink::checkAndInstallKoMediaPlugin(source, defaults);
        ASSERT_TRUE(fs::is_symlink(fs::symlink_status(target)));
        EXPECT_EQ(fs::read_symlink(target), source);
        if (c.line) {
            EXPECT_TRUE(launchLogged(log, c.line, ko::LogHelper::kInfo));
        }
        EXPECT_FALSE(launchLogged(log, "失败", ko::LogHelper::kError));
    }
    EXPECT_TRUE(fs::is_directory(elsewhere)) << "only the link was removed";
}

TEST_F(MediaPluginLinkTest, AMissingPluginIsAnErrorAndChangesNothing) {
    fs::remove_all(source);
    kotest::LogCapture log;
    ko::MediaPluginLink::checkAndInstallKoMediaPlugin(source, defaults);
    EXPECT_TRUE(launchLogged(log, "komedia.plugin插件不存在--->", ko::LogHelper::kError));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
}

TEST_F(MediaPluginLinkTest, OffByDefaultNothingIsTouched) {
    defaults.removeObject(ko::MediaPluginLink::kFolderKey);
    fs::create_directories(target.parent_path());
    fs::create_symlink(root / "stale", target);
    kotest::LogCapture log;
    ko::MediaPluginLink::checkAndInstallKoMediaPlugin(source, defaults);
    EXPECT_EQ(fs::read_symlink(target), root / "stale");
    EXPECT_FALSE(launchLogged(log, "komedia.plugin", ko::LogHelper::kInfo));
    EXPECT_FALSE(launchLogged(log, "komedia.plugin", ko::LogHelper::kError));
}

TEST_F(MediaPluginLinkTest, AUsersRealFolderAtTheTargetIsNeverRemoved) {
    fs::create_directories(target);
    writeFile(target / "keep.txt", "mine");
    kotest::LogCapture log;
    ko::MediaPluginLink::checkAndInstallKoMediaPlugin(source, defaults);
    EXPECT_EQ(fileText(target / "keep.txt"), "mine");
    EXPECT_TRUE(launchLogged(log, "删除komedia.plugin软连接失败:", ko::LogHelper::kError));
}

TEST(TcpConnSettingTest, TheResetKeepsTheAddressAndTurnsTheSettingOff) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases = {
        {"host and port", "ENABLE=1\nHOST=10.1.2.3\nPORT=443\n", "ENABLE=0\nHOST=10.1.2.3\nPORT=443"},
        {"no host", "ENABLE=1\nPORT=443", "ENABLE=0\nHOST=0.0.0.0\nPORT=443"},
        {"no port", "ENABLE=1\r\nHOST=im.example.org\r\n", "ENABLE=0\nHOST=im.example.org\nPORT="},
        {"empty", "", "ENABLE=0\nHOST=0.0.0.0\nPORT="},
    };
    const auto file = kotest::dataRoot() / "tcp-setting" / "IpSetting.cfg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file, c.before);
        EXPECT_TRUE(ko::TcpConnSetting::reset(file));
        EXPECT_EQ(fileText(file), c.after);
        EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    }
}

TEST(TcpConnSettingTest, AnUnreadableSettingStaysAsItIs) {
    const auto folder = kotest::dataRoot() / "tcp-unreadable";
    const std::string notUtf8 = "ENABLE=1\nHOST=\xC3\x28\xFF\nPORT=1";
    writeFile(folder / "IpSetting.cfg", notUtf8);
    EXPECT_FALSE(ko::TcpConnSetting::reset(folder / "IpSetting.cfg"));
    EXPECT_EQ(fileText(folder / "IpSetting.cfg"), notUtf8);

    fs::create_directories(folder / "folder.cfg");
    EXPECT_FALSE(ko::TcpConnSetting::reset(folder / "folder.cfg"));
    EXPECT_TRUE(fs::is_directory(folder / "folder.cfg"));

    EXPECT_FALSE(ko::TcpConnSetting::reset(folder / "missing.cfg"));
    EXPECT_FALSE(fs::exists(folder / "missing.cfg"));
}

TEST(AppVersionCheckTest, TheSystemIsNamedAsOsReleaseWordsIt) {
    struct Case {
        const char* text;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME='Other'\nVERSION_ID=3.1\n", "Other 3.1"},
        {"# only a comment\n", "unknown"},
    };
    const auto file = kotest::dataRoot() / "os-release";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile(file, c.text);
        EXPECT_EQ(ko::AppVersionCheck::osDescription(file), c.name);
    }
    EXPECT_EQ(ko::AppVersionCheck::osDescription(kotest::dataRoot() / "no-such-os-release"), "unknown");
    EXPECT_FALSE(ko::AppVersionCheck::isUnsupportedSystem());
}

TEST(AppVersionCheckTest, AttributesOfAPathWithShellCharactersAreReadWithoutAShell) {
    const auto folder = kotest::dataRoot() / "xattr";
    const auto canary = folder / "ran";
    const auto program = folder / ("app'\"$(touch " + canary.string() + ")`touch " + canary.string() + "`");
    writeFile(program, "#!/bin/sh\n");
    const char value[] = "com.example;\x01";
    if (::setxattr(program.c_str(), "user.origin", value, sizeof value - 1, 0) != 0)
        GTEST_SKIP() << "this file system keeps no user attributes (errno " << errno << ")";
    kotest::LogCapture log;
    ko::AppVersionCheck::checkOSVersionAndKoVersion(folder / "no-os-release", program);
    EXPECT_TRUE(launchLogged(log, "应用xattr:user.origin: com.example;\\x01", ko::LogHelper::kInfo));
    EXPECT_TRUE(launchLogged(log, " PATH:" + program.string(), ko::LogHelper::kInfo));
    EXPECT_FALSE(fs::exists(canary));
    EXPECT_NE(ko::AppVersionCheck::describeExtendedAttributes(folder / "missing"), "");
}

TEST(UserSystemInfoTest, OnlyProcessesOfTheSuspiciousListAreReported) {
    const auto proc = kotest::dataRoot() / "proc";
    fs::remove_all(proc);
    writeFile(proc / "1" / "comm", "systemd\n");
    writeFile(proc / "42" / "comm", "KasperskyAgent\n");
    writeFile(proc / "77" / "comm", "clamav-daemon\n");
    writeFile(proc / "self" / "comm", "kaspersky\n");  // not a process id
    fs::create_directories(proc / "99");               // a process that went away
    EXPECT_EQ(ko::UserSystemInfo::suspiciousProcesses(proc),
              (std::vector<std::string>{"42 KasperskyAgent", "77 clamav-daemon"}));
}

TEST(UserSystemInfoTest, TheRecordGoesDiskMemoryHostsThenProcesses) {
    const auto folder = kotest::dataRoot() / "sysinfo";
    writeFile(folder / "meminfo",
              "MemTotal: 8192000 kB\nMemFree: 1024000 kB\nMemAvailable: 4096000 kB\n"
              "Cached: 2048000 kB\n");
    writeFile(folder / "hosts", "127.0.0.1 localhost\n10.0.0.1 im.example.org\n");
    fs::create_directories(folder / "proc");
    kotest::LogCapture log;
    ko::UserSystemInfo::Sources sources;
    sources.volume = folder;
    sources.meminfo = folder / "meminfo";
    sources.hosts = folder / "hosts";
    sources.proc = folder / "proc";
    ko::UserSystemInfo::printUserSystemInfo(sources);
    ASSERT_TRUE(ko::MainQueue::runUntil([&] { return launchLogged(log, "可疑进程:", ko::LogHelper::kInfo); },
                                        std::chrono::seconds(5)));
    const std::vector<std::string> heads = {"磁盘信息", "内存信息", "hosts文件内容", "代理设置", "可疑进程"};
    std::size_t next = 0;
    for (const auto& line : log.lines())
        if (next < heads.size() && line.message.starts_with(heads[next])) ++next;
    EXPECT_EQ(next, heads.size()) << "missing or out of order: " << (next < heads.size() ? heads[next] : "");
    EXPECT_TRUE(launchLogged(log,
                             "内存信息 total:8000MiB used:4000MiB free:1000MiB cached:2000MiB pressure:50%",
                             ko::LogHelper::kInfo));
    EXPECT_TRUE(launchLogged(log, "10.0.0.1 im.example.org", ko::LogHelper::kInfo));
    EXPECT_TRUE(launchLogged(log, "代理设置:", ko::LogHelper::kInfo));
    EXPECT_TRUE(launchLogged(log, "可疑进程: none", ko::LogHelper::kInfo));
    kotest::LogCapture unreadable;
    ko::UserSystemInfo::printMemoryInfo(folder / "no-meminfo");
    EXPECT_FALSE(launchLogged(unreadable, "内存信息", ko::LogHelper::kInfo));
}

}  // namespace
