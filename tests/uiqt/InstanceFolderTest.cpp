// The instance folder is trusted only as a real, private folder of this user.
#include "UI/qt/InstanceFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace instance_folder_test {

namespace fs = std::filesystem;

fs::path freshPlace(const std::string& name) {
    const fs::path place = kotest::dataRoot() / "instance-folder" / name;
    fs::create_directories(place.parent_path());
    fs::remove_all(place);
    return place;
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(InstanceFolderTest, AMissingFolderIsMadePrivate) {
    ::umask(0);
    const fs::path folder = freshPlace("missing");
    const ko::Error error = ko::InstanceFolder::prepare(folder);
    ::umask(022);
    EXPECT_FALSE(error) << error.describe();
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_FALSE(ko::InstanceFolder::prepare(folder)) << "an existing private folder is accepted again";
}

TEST(InstanceFolderTest, RefusesALinkAFileAndAnOpenFolderAndLeavesThemAsTheyAre) {
    const fs::path target = freshPlace("target");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    const fs::path link = freshPlace("link");
    fs::create_directory_symlink(target, link);
    const fs::path file = freshPlace("file");
    std::ofstream(file) << "x";
    struct Case {
        fs::path path;
        mode_t mode;  // 0: as made above
        int code;
    };
    const std::vector<Case> cases = {
        {link, 0, ko::InstanceFolder::kNotAFolder},
        {file, 0, ko::InstanceFolder::kNotAFolder},
        {freshPlace("group-readable"), 0750, ko::InstanceFolder::kOpenToOthers},
        {freshPlace("world-writable"), 0777, ko::InstanceFolder::kOpenToOthers},
        {freshPlace("others-execute"), 0701, ko::InstanceFolder::kOpenToOthers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        if (c.mode) {
            ASSERT_EQ(::mkdir(c.path.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
        }
        const ko::Error error = ko::InstanceFolder::prepare(c.path);
        EXPECT_EQ(error.code, c.code) << error.describe();
        EXPECT_NE(error.message.find(c.path.string()), std::string::npos) << "the error names the folder";
        if (c.mode) {
            EXPECT_EQ(modeOf(c.path), c.mode) << "never repaired";
        }
    }
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST(InstanceFolderTest, RefusesAFolderOfAnotherUser) {
    if (::getuid() != 0) GTEST_SKIP() << "making a folder of another user needs root";
    const fs::path folder = freshPlace("foreign");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ko::InstanceFolder::prepare(folder).code, ko::InstanceFolder::kWrongOwner);
}

TEST(InstanceFolderTest, TheDefaultIsUnderTheRuntimeFolderAndOtherwiseAPerUserFolderInTmp) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
    EXPECT_EQ(ko::InstanceFolder::defaultPath(), fs::path("/run/user/1234/zantoko"));
    for (const char* unusable : {"", "relative/dir"}) {
        setenv("XDG_RUNTIME_DIR", unusable, 1);
        EXPECT_EQ(ko::InstanceFolder::defaultPath(), fs::path("/tmp/zantoko-" + std::to_string(::getuid())));
    }
    if (saved)
        setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace instance_folder_test
