#include "Biz/Util/FileManagerTool.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ko {
namespace {

namespace fs = std::filesystem;

fs::path fileManagerToolDir() {
    const auto dir = kotest::dataRoot() / "FileManagerToolTest" /
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() / "x \"y\"; $z";
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string fileManagerToolRead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST(FileManagerToolTest, ReplacesTheDestinationAndMakesItsFolder) {
    const auto dir = fileManagerToolDir();
    std::ofstream(dir / "from.txt") << "new";
    std::ofstream(dir / "to.txt") << "old";
    EXPECT_TRUE(FileManagerTool::copyFile(dir / "from.txt", dir / "to.txt"));
    EXPECT_EQ(fileManagerToolRead(dir / "to.txt"), "new");
    EXPECT_TRUE(FileManagerTool::copyFile(dir / "from.txt", dir / "a" / "b" / "to.txt"));
    EXPECT_EQ(fileManagerToolRead(dir / "a" / "b" / "to.txt"), "new");
    EXPECT_EQ(fileManagerToolRead(dir / "from.txt"), "new");
}

TEST(FileManagerToolTest, LetterCaseMakesADifferentFileButTheSameFileIsLeftAlone) {
    const auto dir = fileManagerToolDir();
    std::ofstream(dir / "Photo.png") << "upper";
    std::ofstream(dir / "photo.png") << "lower";
    EXPECT_TRUE(FileManagerTool::copyFile(dir / "Photo.png", dir / "photo.png"));
    EXPECT_EQ(fileManagerToolRead(dir / "photo.png"), "upper");

    for (const auto& same : {dir / "Photo.png", dir / "." / "Photo.png"}) {
        EXPECT_TRUE(FileManagerTool::copyFile(dir / "Photo.png", same)) << same;
        EXPECT_EQ(fileManagerToolRead(dir / "Photo.png"), "upper");
    }
}

TEST(FileManagerToolTest, FailuresAnswerFalseAndAreLogged) {
    const auto dir = fileManagerToolDir();
    EXPECT_FALSE(FileManagerTool::copyFile("", dir / "to"));
    EXPECT_FALSE(FileManagerTool::copyFile(dir / "from", ""));
    kotest::LogCapture capture;
    EXPECT_FALSE(FileManagerTool::copyFile(dir / "missing", dir / "to"));
    EXPECT_EQ(capture.errorsContaining("error : copy file " + (dir / "missing").string() + " to "), 1);

    std::ofstream(dir / "from") << "x";
    std::ofstream(dir / "blocker") << "keep";
    EXPECT_FALSE(FileManagerTool::copyFile(dir / "from", dir / "blocker" / "to"));
    EXPECT_EQ(capture.errorsContaining("error : create dir : " + (dir / "blocker").string()), 1);
    EXPECT_EQ(fileManagerToolRead(dir / "blocker"), "keep");
}

}  // namespace
}  // namespace ko
