#include "Biz/Util/ZipHelper.h"

#include "support/TestEnvironment.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using ko::ZipHelper;

// name -> contents ("/" for a folder) of every entry of an archive on disk.
std::map<std::string, std::string> zipHelperRead(const fs::path& file) {
    std::map<std::string, std::string> out;
    archive* reader = archive_read_new();
    archive_read_support_format_all(reader);
    archive_read_support_filter_all(reader);
    EXPECT_EQ(archive_read_open_filename(reader, file.c_str(), 16384), ARCHIVE_OK) << file;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        std::string name = archive_entry_pathname(entry);
        if (!name.empty() && name.back() == '/') name.pop_back();
        if (archive_entry_filetype(entry) == AE_IFDIR) {
            out[name] = "/";
            continue;
        }
        std::string data;
        char buffer[4096];
        for (la_ssize_t n; (n = archive_read_data(reader, buffer, sizeof buffer)) > 0;)
            data.append(buffer, n);
        out[name] = data;
    }
    archive_read_free(reader);
    return out;
}

void zipHelperWrite(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class ZipHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = kotest::dataRoot() / "zip helper 'q' \"dq\" ;$x";
        fs::create_directories(m_root);
        m_folder = m_root / "logs; $HOME `x` \"a b\"";
        zipHelperWrite(m_folder / "logtrace.log", "line one\n");
        zipHelperWrite(m_folder / ".DS_hidden", "hidden");
        zipHelperWrite(m_folder / ".cache/inner", "hidden folder");
        zipHelperWrite(m_folder / "sub dir/a'b.txt", "nested");
        zipHelperWrite(m_folder / "sub dir/.dot", "kept: only the top is filtered");
    }
    bool noPartialFiles(const fs::path& dir) const {
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().find(".part") != std::string::npos) return false;
        return true;
    }
    fs::path m_root;
    fs::path m_folder;
};

TEST_F(ZipHelperTest, TarOfAFolderHoldsItsVisibleEntriesOnly) {
    const fs::path target = m_root / "out \"1\"; rm -rf $x.tar.gz";
    ASSERT_TRUE(ZipHelper::zipFolder(m_folder.string(), target.string()));
    const std::map<std::string, std::string> expected = {
        {"logtrace.log", "line one\n"},
        {"sub dir", "/"},
        {"sub dir/.dot", "kept: only the top is filtered"},
        {"sub dir/a'b.txt", "nested"},
    };
    EXPECT_EQ(zipHelperRead(target), expected);
    EXPECT_TRUE(noPartialFiles(m_root));
}

TEST_F(ZipHelperTest, TarWrittenIntoTheFolderLeavesItselfOut) {
    const fs::path target = m_folder / "self.tar.gz";
    ASSERT_TRUE(ZipHelper::zipFolder(m_folder.string(), target.string()));
    const auto entries = zipHelperRead(target);
    EXPECT_EQ(entries.count("self.tar.gz"), 0u);
    EXPECT_EQ(entries.count("logtrace.log"), 1u);
    // Archiving again over the existing archive still leaves it out.
    ASSERT_TRUE(ZipHelper::zipFolder(m_folder.string(), target.string()));
    EXPECT_EQ(zipHelperRead(target).count("self.tar.gz"), 0u);
}

TEST_F(ZipHelperTest, ZipOfAFolderOrAFile) {
    const fs::path folderZip = m_root / "folder $(x).zip";
    ASSERT_TRUE(ZipHelper::zipSourcePath(m_folder.string(), folderZip.string()));
    const auto entries = zipHelperRead(folderZip);
    EXPECT_EQ(entries.at("logtrace.log"), "line one\n");
    EXPECT_EQ(entries.at(".DS_hidden"), "hidden");
    EXPECT_EQ(entries.at("sub dir/a'b.txt"), "nested");

    const fs::path fileZip = m_root / "one file.zip";
    ASSERT_TRUE(ZipHelper::zipSourcePath((m_folder / "sub dir/a'b.txt").string(), fileZip.string()));
    EXPECT_EQ(zipHelperRead(fileZip), (std::map<std::string, std::string>{{"a'b.txt", "nested"}}));
}

TEST_F(ZipHelperTest, FailuresAnswerFalseAndLeaveNoArchive) {
    zipHelperWrite(m_root / "plain file", "x");
    fs::create_directories(m_root / "empty");
    zipHelperWrite(m_root / "only hidden/.h", "x");
    const fs::path good = m_root / "good.tar.gz";
    struct Case {
        const char* what;
        fs::path source;
        fs::path target;
    };
    const std::vector<Case> cases = {
        {"missing source", m_root / "missing", good},
        {"source is a file", m_root / "plain file", good},
        {"no visible entry", m_root / "only hidden", good},
        {"empty folder", m_root / "empty", good},
        {"target folder missing", m_folder, m_root / "missing/out.tar.gz"},
        {"target below a file", m_folder, m_root / "plain file/out.tar.gz"},
        {"target is a folder", m_folder, m_root / "empty"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ZipHelper::zipFolder(c.source.string(), c.target.string())) << c.what;
    }
    EXPECT_FALSE(fs::exists(good));
    EXPECT_FALSE(ZipHelper::zipSourcePath((m_root / "missing").string(), (m_root / "x.zip").string()));
    EXPECT_FALSE(ZipHelper::zipSourcePath(m_folder.string(), (m_root / "missing/x.zip").string()));
    EXPECT_FALSE(fs::exists(m_root / "x.zip"));
    EXPECT_TRUE(fs::is_directory(m_root / "empty"));
    EXPECT_TRUE(noPartialFiles(m_root));
}

TEST_F(ZipHelperTest, AFailedRunKeepsTheArchiveAlreadyThere) {
    const fs::path target = m_root / "keep.tar.gz";
    zipHelperWrite(target, "previous archive");
    EXPECT_FALSE(ZipHelper::zipFolder((m_root / "missing").string(), target.string()));
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous archive");
}

}  // namespace
