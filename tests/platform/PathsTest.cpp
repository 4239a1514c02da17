#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

TEST(PathsTest, OverrideRootHoldsDataConfigAndCache) {
    const auto root = kotest::dataRoot();
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(ko::Paths::appDataDir(), root);
    EXPECT_EQ(ko::Paths::dataRoot(), root);
    EXPECT_EQ(ko::Paths::configDir(), root / "config");
    EXPECT_EQ(ko::Paths::cacheDir(), root / "cache");
}

TEST(PathsTest, XdgHomesWithoutOverride) {
    ScopedEnv root("ZANTOKO_DATA_ROOT", nullptr);
    ScopedEnv data("XDG_DATA_HOME", "/x/data");
    ScopedEnv config("XDG_CONFIG_HOME", "/x/config");
    ScopedEnv cache("XDG_CACHE_HOME", "/x/cache");
    EXPECT_EQ(ko::Paths::appDataDir(), "/x/data/ZantoMacKo/Share/App");
    EXPECT_EQ(ko::Paths::dataRoot(), "/x/data/ZantoMacKo");
    EXPECT_EQ(ko::Paths::configDir(), "/x/config/ZantoMacKo");
    EXPECT_EQ(ko::Paths::cacheDir(), "/x/cache/ZantoMacKo");
}

TEST(PathsTest, RelativeOrEmptyXdgValuesFallBackToHome) {
    ScopedEnv root("ZANTOKO_DATA_ROOT", "");
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv data("XDG_DATA_HOME", "relative/dir");
    ScopedEnv config("XDG_CONFIG_HOME", "");
    EXPECT_EQ(ko::Paths::appDataDir(), "/home/someone/.local/share/ZantoMacKo/Share/App");
    EXPECT_EQ(ko::Paths::configDir(), "/home/someone/.config/ZantoMacKo");
}

TEST(PathsTest, EnsureDirCreatesParentsAndRefusesAFile) {
    const auto dir = ko::Paths::appDataDir() / "Log" / "42";
    EXPECT_TRUE(ko::Paths::ensureDir(dir));
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(ko::Paths::ensureDir(dir));  // twice is fine
    const auto file = ko::Paths::appDataDir() / "plain";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    EXPECT_FALSE(ko::Paths::ensureDir(file));
}

}  // namespace
