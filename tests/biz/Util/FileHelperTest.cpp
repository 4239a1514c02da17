#include "Biz/Util/FileHelper.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace ko {
namespace {

namespace fs = std::filesystem;

// Every fixture path runs through a folder whose name a shell would mangle.
const std::string kFileHelperOddFolder = "it's \"q\"; $HOME `id` & x";

fs::path fileHelperTestDir() {
    const auto dir = kotest::dataRoot() / "FileHelperTest" /
                     ::testing::UnitTest::GetInstance()->current_test_info()->name() / kFileHelperOddFolder;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void fileHelperWrite(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string fileHelperRead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

struct FileHelperOutcome {
    bool called = false;
    std::optional<std::string> path;
    std::optional<Error> error;
};

enum class FileHelperKind { kCopy, kMove, kSave };

const char* fileHelperKindName(FileHelperKind kind) {
    return kind == FileHelperKind::kCopy ? "copy" : kind == FileHelperKind::kMove ? "move" : "save";
}

// Runs one operation; copy and move take `source`, save writes "new".
FileHelperOutcome fileHelperRun(FileHelperKind kind, const fs::path& source, const fs::path& destination,
                                bool overwrite) {
    FileHelperOutcome outcome;
    const auto record = [&](std::optional<std::string> path, std::optional<Error> error) {
        EXPECT_FALSE(outcome.called) << "completion called twice";
        outcome = {true, std::move(path), std::move(error)};
    };
    switch (kind) {
        case FileHelperKind::kCopy:
            FileHelper::copyFileFromPath(source, destination, overwrite, record);
            break;
        case FileHelperKind::kMove:
            FileHelper::cutFileFromPath(source, destination, overwrite, record);
            break;
        case FileHelperKind::kSave:
            FileHelper::saveDataToPath("new", destination, overwrite, record);
            break;
    }
    EXPECT_TRUE(outcome.called);
    EXPECT_NE(outcome.path.has_value(), outcome.error.has_value());
    return outcome;
}

constexpr FileHelperKind kFileHelperKinds[] = {FileHelperKind::kCopy, FileHelperKind::kMove,
                                               FileHelperKind::kSave};

TEST(FileHelperTest, TransfersLandOnAFreePathOrTheNextFreeNumberedName) {
    struct Case {
        std::vector<std::string> existing;  // already in the folder, each holding "old"
        std::string requested;
        bool overwrite;
        std::string landed;
    };
    const Case cases[] = {
        {{}, "a.txt", false, "a.txt"},
        {{"a.txt"}, "a.txt", false, "a-1.txt"},
        {{"a.txt", "a-1.txt"}, "a.txt", false, "a-2.txt"},
        {{"a"}, "a", false, "a-1"},
        {{"a.tar.gz"}, "a.tar.gz", false, "a.tar-1.gz"},
        {{"a.txt"}, "a.txt", true, "a.txt"},
        {{}, "deeper/still/a.txt", false, "deeper/still/a.txt"},
    };
    for (const auto kind : kFileHelperKinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(fileHelperKindName(kind)) + " to " + c.requested);
            const auto dir = fileHelperTestDir();
            const auto source = dir / "source file; $x.txt";
            fileHelperWrite(source, "new");
            for (const auto& name : c.existing) fileHelperWrite(dir / name, "old");

            const auto outcome = fileHelperRun(kind, source, dir / c.requested, c.overwrite);
            ASSERT_EQ(outcome.path, (dir / c.landed).string());
            EXPECT_EQ(fileHelperRead(dir / c.landed), "new");
            for (const auto& name : c.existing) {
                if (name == c.landed) continue;
                EXPECT_EQ(fileHelperRead(dir / name), "old") << name;
            }
            EXPECT_EQ(fs::exists(source), kind != FileHelperKind::kMove);
        }
    }
}

TEST(FileHelperTest, FailuresCompleteWithTheirDomainAndLoseNothing) {
    for (const auto kind : kFileHelperKinds) {
        SCOPED_TRACE(fileHelperKindName(kind));
        const auto dir = fileHelperTestDir();
        const auto source = dir / "source.txt";
        fileHelperWrite(source, "new");

        if (kind != FileHelperKind::kSave) {
            const auto missing = fileHelperRun(kind, dir / "missing.txt", dir / "to.txt", true);
            ASSERT_TRUE(missing.error);
            EXPECT_EQ(missing.error->domain, FileHelper::kFromPathNotExistDomain);
            EXPECT_EQ(missing.error->code, -1);
            EXPECT_FALSE(fs::exists(dir / "to.txt"));
        }

        // A plain file stands where the destination's folder belongs.
        fileHelperWrite(dir / "blocker", "keep");
        const auto blocked = fileHelperRun(kind, source, dir / "blocker" / "sub" / "to.txt", false);
        ASSERT_TRUE(blocked.error);
        EXPECT_EQ(blocked.error->domain, FileHelper::kCreateToPathDirFailedDomain);
        EXPECT_EQ(blocked.error->code, -1);
        EXPECT_EQ(fileHelperRead(dir / "blocker"), "keep");
        EXPECT_EQ(fileHelperRead(source), "new");
    }
}

TEST(FileHelperTest, AFailedSaveReportsTheWriteErrorAndKeepsTheOldFile) {
    const auto dir = fileHelperTestDir();
    const std::string tooLong(300, 'n');
    const auto refused = fileHelperRun(FileHelperKind::kSave, {}, dir / tooLong, true);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, ENAMETOOLONG) << refused.error->describe();

    // A name near the limit leaves room for the temporary file.
    const std::string nearLimit(250, 'n');
    fileHelperWrite(dir / nearLimit, "old");
    EXPECT_EQ(fileHelperRun(FileHelperKind::kSave, {}, dir / nearLimit, true).path,
              (dir / nearLimit).string());
    EXPECT_EQ(fileHelperRead(dir / nearLimit), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
}

TEST(FileHelperTest, SavingOverAFolderWithOverwriteReplacesIt) {
    const auto dir = fileHelperTestDir();
    fs::create_directories(dir / "target" / "inner");
    fileHelperWrite(dir / "target" / "inner" / "x", "old");
    EXPECT_EQ(fileHelperRun(FileHelperKind::kSave, {}, dir / "target", true).path, (dir / "target").string());
    EXPECT_EQ(fileHelperRead(dir / "target"), "new");
}

TEST(FileHelperTest, CopyingOrMovingAFileOntoItselfLeavesItAlone) {
    for (const auto kind : {FileHelperKind::kCopy, FileHelperKind::kMove}) {
        SCOPED_TRACE(fileHelperKindName(kind));
        const auto dir = fileHelperTestDir();
        fileHelperWrite(dir / "a.txt", "only copy");
        for (const auto& alias : {dir / "a.txt", dir / "." / "a.txt"}) {
            const auto outcome = fileHelperRun(kind, dir / "a.txt", alias, true);
            EXPECT_EQ(outcome.path, alias.string());
            EXPECT_EQ(fileHelperRead(dir / "a.txt"), "only copy");
        }
    }
}

TEST(FileHelperTest, AFolderIsCopiedWholeAndAnAbsentCompletionIsFine) {
    const auto dir = fileHelperTestDir();
    fs::create_directories(dir / "tree" / "sub");
    fileHelperWrite(dir / "tree" / "sub" / "leaf", "leaf");
    FileHelper::copyFileFromPath(dir / "tree", dir / "copy", false, nullptr);
    EXPECT_EQ(fileHelperRead(dir / "copy" / "sub" / "leaf"), "leaf");
    FileHelper::saveDataToPath("x", dir / "saved", false, {});
    EXPECT_EQ(fileHelperRead(dir / "saved"), "x");
}

TEST(FileHelperTest, RenameGivesUpAfterTenThousandTakenNames) {
    const auto dir = fileHelperTestDir();
    fileHelperWrite(dir / "b.log", "");
    for (int i = 1; i <= 10000; ++i) fileHelperWrite(dir / ("b-" + std::to_string(i) + ".log"), "");
    EXPECT_EQ(FileHelper::reNameToPath(dir / "b.log"), (dir / "b.log").string());
    fs::remove(dir / "b-9999.log");
    EXPECT_EQ(FileHelper::reNameToPath(dir / "b.log"), (dir / "b-9999.log").string());
}

TEST(FileHelperTest, SizesTakeFileUrlTextsAndLogWhyTheyAreZero) {
    const auto dir = fileHelperTestDir();
    fileHelperWrite(dir / "five", "12345");
    fileHelperWrite(dir / "empty", "");
    kotest::LogCapture capture;
    EXPECT_EQ(FileHelper::getFileSize(dir / "five"), 5);
    EXPECT_EQ(FileHelper::getFileSize("file://" + (dir / "five").string()), 5);
    EXPECT_EQ(FileHelper::getFileSize(dir / "empty"), 0);
    EXPECT_EQ(FileHelper::getFileSize(dir / "missing"), 0);
    EXPECT_EQ(FileHelper::getFileSize(dir), 0);  // a folder is no file
    const auto lines = capture.lines();
    const auto logged = [&](const std::string& text) {
        for (const auto& line : lines)
            if (line.message.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(logged("获取文件大小为0:" + (dir / "empty").string()));
    EXPECT_TRUE(logged("获取文件不存在:" + (dir / "missing").string()));
    EXPECT_TRUE(logged("Failed to get the size of file: " + dir.string() + " - 21"));

    EXPECT_GT(FileHelper::getPathFreeSize(dir), 0);
    EXPECT_EQ(FileHelper::getPathFreeSize(dir / "missing"), 0);
    EXPECT_TRUE(FileHelper::isExistsAtPath("file://" + (dir / "five").string()));
    EXPECT_FALSE(FileHelper::isExistsAtPath(dir / "missing"));
    EXPECT_FALSE(FileHelper::isExistsAtPath(""));
}

TEST(FileHelperTest, PathPartsAndRunnableNames) {
    const struct {
        const char* path;
        const char* folder;
    } folders[] = {{"/a/b/c.txt", "/a/b"}, {"/a/b/", "/a"}, {"/a", "/"}, {"a", ""},
                   {"a//b", "a"},          {"/", "/"}};
    for (const auto& c : folders) EXPECT_EQ(FileHelper::directoryAtPath(c.path), c.folder) << c.path;

    for (const char* name : {"x.command", "/p/RUN.COMMAND", "a.Terminal"})
        EXPECT_TRUE(FileHelper::isRunableFile(name)) << name;
    for (const char* name : {"x.sh", "command", ".command", "x.commands", ""})
        EXPECT_FALSE(FileHelper::isRunableFile(name)) << name;
}

TEST(FileHelperTest, RemoveAndCreateReportTheFileSystemsError) {
    const auto dir = fileHelperTestDir();
    Error error;
    EXPECT_TRUE(FileHelper::createDirectoryAtPath(dir / "x" / "y", &error));
    EXPECT_TRUE(FileHelper::createDirectoryAtPath(dir / "x" / "y", &error));
    EXPECT_FALSE(error);
    fileHelperWrite(dir / "file", "f");
    EXPECT_FALSE(FileHelper::createDirectoryAtPath(dir / "file", &error));
    EXPECT_TRUE(error);

    error = {};
    EXPECT_TRUE(FileHelper::removeItemAtPath(dir / "x", &error));
    EXPECT_FALSE(fs::exists(dir / "x"));
    EXPECT_FALSE(FileHelper::removeItemAtPath(dir / "x", &error));
    EXPECT_EQ(error.code, ENOENT);
}

}  // namespace
}  // namespace ko
