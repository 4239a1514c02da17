#include "Biz/Common/BaseDataProvider.h"
#include "Biz/Facade/KoBMContextPartsFactory.h"
#include "Biz/Util/KoBMAppFileManager.h"
#include "Biz/Util/KoBMFileContext.h"
#include "Biz/Util/KoBMFileStrategy.h"
#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace ko {
namespace {

namespace fs = std::filesystem;

// Sets (or with nullptr unsets) an environment variable for one test.
class KoBMAppFileManagerTestEnv {
public:
    KoBMAppFileManagerTestEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~KoBMAppFileManagerTestEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// XDG homes in a fresh folder, without the test override: the layout as a
// real user gets it.
class KoBMAppFileManagerXdgTest : public ::testing::Test {
protected:
    KoBMAppFileManagerXdgTest()
        : m_home(makeHome()),
          m_data("XDG_DATA_HOME", (m_home / "data").c_str()),
          m_cache("XDG_CACHE_HOME", (m_home / "cache").c_str()),
          m_root(Paths::kDataRootEnv, nullptr) {}

    static fs::path makeHome() {
        const auto home =
            kotest::dataRoot() /
            ("xdg-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(home);
        fs::create_directories(home);
        return home;
    }

    fs::path m_home;
    KoBMAppFileManagerTestEnv m_data, m_cache, m_root;
};

TEST_F(KoBMAppFileManagerXdgTest, UserFoldersSitBesideTheSharedFolderAndDictionariesAgree) {
    KoBMAppFileManager manager(42);
    Error error;
    const auto db = manager.createUserDirectoryIfNotExitsWithPath("/db", &error);
    const auto expected = (m_home / "data" / "ZantoMacKo" / "User" / "42" / "db").string();
    ASSERT_EQ(db, expected);
    EXPECT_FALSE(error);
    EXPECT_TRUE(fs::is_directory(expected));
    EXPECT_EQ(Paths::appDataDir(), m_home / "data" / "ZantoMacKo" / "Share" / "App");
    EXPECT_EQ(BaseDataProvider::dictionaryFolder(42), fs::path(expected));

    // "db" is the same folder, and asking again is no error.
    EXPECT_EQ(manager.createUserDirectoryIfNotExitsWithPath("db", &error), expected);
    EXPECT_EQ(manager.createUserDirectoryIfNotExitsWithPath("/db", &error), expected);
    EXPECT_FALSE(error);
    EXPECT_EQ(manager.getAbsoluteUserPath("db/"), expected);

    EXPECT_EQ(manager.getKoDocPath(), (m_home / "data/ZantoMacKo/User/42/emotions").string());
}

TEST_F(KoBMAppFileManagerXdgTest, TheCachesRootHoldsTheCachesManagersFolders) {
    const auto caches = KoBMAppFileManager::createForCache(42);
    EXPECT_EQ(caches->fileContext()->rootPath(), (m_home / "cache" / "ZantoMacKo").string());
    EXPECT_EQ(caches->getKoUserPath("voices"), (m_home / "cache/ZantoMacKo/User/42/voices/").string());
    EXPECT_EQ(caches->createShareDirectoryIfNotExitsWithPath("images", nullptr),
              (m_home / "cache/ZantoMacKo/Share/images").string());

    // The process keeps caches managers for good: a user id of this test alone.
    const auto shared = KoBMAppFileManager(4299).cache();
    EXPECT_EQ(shared->getKoUserPath("voices"), (m_home / "cache/ZantoMacKo/User/4299/voices/").string());
}

TEST(KoBMAppFileManagerTest, TheTestOverrideKeepsUserFoldersUnderItsRoot) {
    KoBMAppFileManager manager(42);
    EXPECT_EQ(manager.fileContext()->rootPath(), kotest::dataRoot().string());
    EXPECT_EQ(manager.getKoUserPath("db"), (kotest::dataRoot() / "User/42/db/").string());
}

TEST(KoBMAppFileManagerTest, AMissingFolderIsNotCreatedByLookingItUp) {
    KoBMAppFileManager manager(4201);
    EXPECT_EQ(manager.getAbsoluteUserPath("never"), std::nullopt);
    EXPECT_EQ(manager.getAbsoluteSharePath("never"), std::nullopt);
    EXPECT_FALSE(fs::exists(kotest::dataRoot() / "User" / "4201"));
    EXPECT_FALSE(fs::exists(kotest::dataRoot() / "Share" / "never"));
}

TEST(KoBMAppFileManagerTest, UserPathEndsInASlashWhetherOrNotItExists) {
    KoBMAppFileManager manager(42);
    const auto voices = manager.getKoUserPath("voices");
    ASSERT_TRUE(voices);
    EXPECT_EQ(*voices, kotest::dataRoot().string() + "/User/42/voices/");
    EXPECT_FALSE(fs::exists(*voices));
    EXPECT_EQ(manager.getKoUserPath("/voices"), voices);
    ASSERT_TRUE(manager.createUserDirectoryIfNotExitsWithPath("voices", nullptr));
    EXPECT_EQ(manager.getKoUserPath("voices"), voices);
}

TEST(KoBMAppFileManagerTest, RemovingASharedFolderTakesItsContents) {
    KoBMAppFileManager manager(42);
    const auto folder = manager.createShareDirectoryIfNotExitsWithPath("/APP/1.2.3", nullptr);
    ASSERT_EQ(folder, (kotest::dataRoot() / "Share/APP/1.2.3").string());
    fs::create_directories(fs::path(*folder) / "inner");
    std::ofstream(fs::path(*folder) / "inner" / "update.cfg") << "x";

    Error error;
    EXPECT_EQ(manager.removeShareDirectoryWithPath("APP/1.2.3", &error), std::nullopt);
    EXPECT_FALSE(error);
    EXPECT_FALSE(fs::exists(*folder));
    EXPECT_TRUE(fs::is_directory(kotest::dataRoot() / "Share/APP"));
    // Removing what is not there is fine too.
    EXPECT_EQ(manager.removeShareDirectoryWithPath("APP/1.2.3", &error), std::nullopt);
    EXPECT_FALSE(error);
}

TEST(KoBMAppFileManagerTest, AFolderThatCannotBeMadeGivesTheFileSystemsError) {
    KoBMAppFileManager manager(4202);
    fs::create_directories(kotest::dataRoot() / "User");
    std::ofstream(kotest::dataRoot() / "User" / "4202") << "a file where the user folder belongs";
    Error error;
    EXPECT_EQ(manager.createUserDirectoryIfNotExitsWithPath("db", &error), std::nullopt);
    EXPECT_TRUE(error);
    EXPECT_NE(error.message.find("4202"), std::string::npos) << error.describe();
    fs::remove(kotest::dataRoot() / "User" / "4202");
}

TEST(KoBMAppFileManagerTest, NamesThatLeaveTheirPartAreRefused) {
    KoBMAppFileManager manager(42);
    ASSERT_TRUE(manager.createUserDirectoryIfNotExitsWithPath("kept", nullptr));
    for (const char* name : {"..", "../Share", "db/../../x", "./db", "a/./b"}) {
        SCOPED_TRACE(name);
        Error error;
        EXPECT_EQ(manager.createUserDirectoryIfNotExitsWithPath(name, &error), std::nullopt);
        EXPECT_TRUE(error);
        EXPECT_EQ(manager.createShareDirectoryIfNotExitsWithPath(name, nullptr), std::nullopt);
        EXPECT_EQ(manager.removeUserDirectoryWithPath(name, nullptr), std::nullopt);
        EXPECT_EQ(manager.getKoUserPath(name), std::nullopt);
    }
    EXPECT_FALSE(fs::exists(kotest::dataRoot() / "x"));
    EXPECT_TRUE(fs::exists(kotest::dataRoot() / "User/42/kept"));  // removing ".." removed nothing
}

TEST(KoBMAppFileManagerTest, ShellCharactersAreJustPartOfTheName) {
    KoBMAppFileManager manager(42);
    const std::string name = "it's \"odd\"; $HOME `x` & y";
    const auto folder = manager.createUserDirectoryIfNotExitsWithPath(name, nullptr);
    ASSERT_EQ(folder, (kotest::dataRoot() / "User/42" / name).string());
    EXPECT_TRUE(fs::is_directory(*folder));
    EXPECT_EQ(manager.removeUserDirectoryWithPath(name, nullptr), std::nullopt);
    EXPECT_FALSE(fs::exists(*folder));
}

TEST(KoBMAppFileManagerTest, AnUnknownModeAnswersNothingAndCreatesNothing) {
    KoBMFileContext context(2, 42);
    Error error;
    EXPECT_EQ(context.rootPath(), "");
    EXPECT_EQ(context.createShareDirectoryIfNotExitsWithPath("images", &error), std::nullopt);
    EXPECT_TRUE(error);
    EXPECT_EQ(context.createUserDirectoryIfNotExitsWithPath("db", nullptr), std::nullopt);
    EXPECT_EQ(context.removeShareDirectoryWithPath("images", nullptr), std::nullopt);
    EXPECT_EQ(context.removeUserDirectoryWithPath("db", nullptr), std::nullopt);
    EXPECT_EQ(context.getAbsoluteSharePath(""), std::nullopt);
    EXPECT_EQ(context.getAbsoluteUserPath(""), std::nullopt);
    EXPECT_EQ(context.getKoUserPath("voices"), std::nullopt);
    EXPECT_EQ(context.getKoDocPath(), std::nullopt);
    EXPECT_FALSE(fs::exists("Share"));
    EXPECT_FALSE(fs::exists("User"));
}

TEST(KoBMAppFileManagerTest, EachUserKeepsOneCachesManagerOfItsOwn) {
    // The process keeps caches managers for good: user ids of this test alone.
    KoBMAppFileManager first(4242);
    KoBMAppFileManager second(4242);
    KoBMAppFileManager other(4243);
    const auto cache = first.cache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(second.cache(), cache);
    EXPECT_NE(other.cache(), cache);
    EXPECT_EQ(cache->getKoUserPath(""), (Paths::cacheDir() / "User/4242/").string());
    EXPECT_EQ(other.cache()->getKoUserPath(""), (Paths::cacheDir() / "User/4243/").string());
}

TEST(KoBMAppFileManagerTest, StrategyPathsAreFixedAtConstruction) {
    const KoBMFileStrategy strategy("/r", "7", "//db//App/5/");
    EXPECT_EQ(strategy.pathInShare(), "/r/Share/db/App/5");
    EXPECT_EQ(strategy.pathInUser(), "/r/User/7/db/App/5");
    EXPECT_EQ(KoBMFileStrategy("/r", "7", "").pathInUser(), "/r/User/7");
    EXPECT_EQ(KoBMFileStrategy("", "7", "db").pathInUser(), "");
}

TEST(KoBMAppFileManagerTest, ThePerUserPartsFactoryMakesTheUsersManager) {
    KoBMContextPartsFactory factory;
    const auto manager = factory.makeFileManager(42);
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->userId(), 42);
    EXPECT_EQ(manager->getKoUserPath("db"), (kotest::dataRoot() / "User/42/db/").string());
}

}  // namespace
}  // namespace ko
