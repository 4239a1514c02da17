#include "Biz/Util/SystemFacts.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using ko::SystemFacts;

// A fixture tree standing in for "/".
class SystemFactsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = kotest::dataRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void put(const std::string& relative, const std::string& text) {
        fs::path file = m_root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    SystemFacts facts() const { return SystemFacts(m_root); }

    fs::path m_root;
};

TEST_F(SystemFactsTest, AnEmptyTreeGivesTheEmptyAnswers) {
    auto f = facts();
    EXPECT_EQ(f.cpuName(), "");
    EXPECT_EQ(f.memorySize(), 0u);
    EXPECT_FALSE(f.fileSystemType());
    EXPECT_EQ(f.residentMemory(), -1);
    EXPECT_EQ(f.hardwareModel(), "");
    EXPECT_EQ(f.hardwareUuid(), "");
    EXPECT_EQ(f.serialNumber(), "");
    EXPECT_EQ(f.osRelease().versionId, "");
    EXPECT_FALSE(f.kernelParameter("kernel.osrelease"));
    EXPECT_FALSE(f.displaySize());
    EXPECT_GT(f.diskSize(), 0);  // the fixture folder's own file system
}

TEST_F(SystemFactsTest, ProcessorAndMemoryComeFromProc) {
    put("proc/cpuinfo",
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-8650U CPU @ "
        "1.90GHz\n\n"
        "processor\t: 1\nmodel name\t: second\n");
    put("proc/meminfo", "MemFree:         1000 kB\nMemTotal:       16314248 kB\n");
    put("proc/self/statm", "51234 2048 1024 10 0 4000 0\n");
    EXPECT_EQ(facts().cpuName(), "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz");
    EXPECT_EQ(facts().memorySize(), 16314248ull * 1024);
    EXPECT_EQ(facts().residentMemory(), 2048ll * ::sysconf(_SC_PAGESIZE));
}

TEST_F(SystemFactsTest, TheLastMountOnTheRootGivesTheFileSystemType) {
    put("proc/self/mounts",
        "rootfs / rootfs rw 0 0\n/dev/sda1 /boot ext2 rw 0 0\n/dev/mapper/root / ext4 rw,relatime 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n");
    EXPECT_EQ(facts().fileSystemType(), "ext4");
}

TEST_F(SystemFactsTest, FirmwareUuidWinsOverTheMachineIdWhichIsShapedAsAUuid) {
    put("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(facts().hardwareUuid(), "01234567-89AB-CDEF-0123-456789ABCDEF");
    put("sys/class/dmi/id/product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e4e32\n");
    EXPECT_EQ(facts().hardwareUuid(), "4C4C4544-0042-3510-8052-B4C04F4E4E32");
}

TEST_F(SystemFactsTest, AMalformedMachineIdGivesNoUuid) {
    for (const char* id : {"short\n", "0123456789abcdef0123456789abcdeg\n", "\n"}) {
        put("etc/machine-id", id);
        EXPECT_EQ(facts().hardwareUuid(), "") << id;
    }
}

TEST_F(SystemFactsTest, FirmwarePlaceholdersAreNoSerialNumber) {
    for (const char* placeholder : {"To Be Filled By O.E.M.\n", "Default string\n", "0\n", "  \n"}) {
        put("sys/class/dmi/id/product_serial", placeholder);
        EXPECT_EQ(facts().serialNumber(), "") << placeholder;
    }
    put("sys/class/dmi/id/product_serial", "PF1ABCDE\n");
    EXPECT_EQ(facts().serialNumber(), "PF1ABCDE");
    put("sys/class/dmi/id/product_name", "ThinkPad X1 Carbon 6th\n");
    EXPECT_EQ(facts().hardwareModel(), "ThinkPad X1 Carbon 6th");
}

TEST_F(SystemFactsTest, OsReleaseValuesAreUnquotedAndTheLibraryCopyIsTheFallback) {
    put("usr/lib/os-release", "VERSION_ID=11\n");
    EXPECT_EQ(facts().osRelease().versionId, "11");
    put("etc/os-release",
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
        "ID=debian\n");
    EXPECT_EQ(facts().osRelease().versionId, "12");
    EXPECT_EQ(facts().osRelease().prettyName, "Debian GNU/Linux 12 (bookworm)");
}

TEST_F(SystemFactsTest, KernelParametersAreReadByDottedNameAndNeverOutsideProcSys) {
    put("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    put("proc/sys/kernel/empty", "\n");
    put("secret", "must not be read\n");
    EXPECT_EQ(facts().kernelParameter("kernel.osrelease"), "6.1.0-18-amd64");
    EXPECT_FALSE(facts().kernelParameter("kernel.empty"));
    for (const char* unsafe :
         {"", "..", "...secret", "kernel/osrelease", "kernel..osrelease", ".kernel", "k e"}) {
        EXPECT_FALSE(facts().kernelParameter(unsafe)) << unsafe;
    }
}

TEST_F(SystemFactsTest, TheFirstConnectedDisplayGivesItsPreferredMode) {
    put("sys/class/drm/card0-DP-1/status", "disconnected\n");
    put("sys/class/drm/card0-DP-1/modes", "3840x2160\n");
    put("sys/class/drm/card0-eDP-1/status", "connected\n");
    put("sys/class/drm/card0-eDP-1/modes", "2560x1440\n1920x1080\n");
    auto size = facts().displaySize();
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 2560u);
    EXPECT_EQ(size->height, 1440u);
}

TEST(SystemFactsLiveTest, TheRealMachineAnswers) {
    SystemFacts live;
    EXPECT_GT(live.memorySize(), 0u);
    EXPECT_GT(live.diskSize(), 0);
    EXPECT_GT(live.residentMemory(), 0);
    EXPECT_TRUE(live.fileSystemType());
}

}  // namespace
