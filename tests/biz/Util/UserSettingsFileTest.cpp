#include "Biz/Util/UserSettingsFile.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using ko::UserSettingsFile;
using Json = nlohmann::ordered_json;

const Json kDefaults = {{"VERSION", "1"}, {"ENABLE_VOIP_LOG", "0"}};

class UserSettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = kotest::dataRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_file = m_dir / UserSettingsFile::kFileName;
    }
    void write(const std::string& text) { std::ofstream(m_file, std::ios::binary) << text; }
    static std::string slurp(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path backup() const {
        fs::path b = m_file;
        b += ".bak";
        return b;
    }

    fs::path m_dir;
    fs::path m_file;
};

TEST_F(UserSettingsFileTest, AMissingFileIsCreatedWithTheDefaultText) {
    EXPECT_EQ(UserSettingsFile(m_file).check(), kDefaults);
    EXPECT_EQ(slurp(m_file), "VERSION=1\nVERIFY_BOX=\nENABLE_VOIP_LOG=0");
    EXPECT_FALSE(fs::exists(backup()));
}

TEST_F(UserSettingsFileTest, AFileWithoutAValidVersionIsReplacedAndKeptAside) {
    for (const char* text : {"ENABLE_VOIP_LOG=1", "VERSION=0\nENABLE_VOIP_LOG=1",
                             "VERSION=abc\nENABLE_VOIP_LOG=1", "VERSION=-3\nENABLE_VOIP_LOG=1", ""}) {
        write(text);
        Json settings = UserSettingsFile(m_file).check();
        EXPECT_EQ(settings, kDefaults) << text;
        EXPECT_EQ(settings["ENABLE_VOIP_LOG"], "0") << text;
        EXPECT_EQ(slurp(m_file), UserSettingsFile::defaultText()) << text;
        EXPECT_EQ(slurp(backup()), text);
    }
}

TEST_F(UserSettingsFileTest, AFileWithVersionOneOrMoreIsKeptAsWritten) {
    const std::string text = "VERSION=2\r\nVoipNewAudioIP=10.0.0.5\r\nVERIFY_BOX=a=b\r\n";
    write(text);
    Json settings = UserSettingsFile(m_file).check();
    EXPECT_EQ(settings, Json({{"VERSION", "2"}, {"VoipNewAudioIP", "10.0.0.5"}}));
    EXPECT_FALSE(settings.contains("VoipNewAudioPort"));
    EXPECT_FALSE(settings.contains("VERIFY_BOX"));  // three parts: ignored
    EXPECT_EQ(slurp(m_file), text);
    EXPECT_FALSE(fs::exists(backup()));

    write("VERSION=1");  // however few keys
    EXPECT_EQ(UserSettingsFile(m_file).check(), Json({{"VERSION", "1"}}));
}

TEST_F(UserSettingsFileTest, TextThatIsNotUtf8IsUnreadableAndItsBytesSurvive) {
    const std::string bytes = "VERSION=2\nVERIFY_BOX=\xff\xfe\n";
    write(bytes);
    EXPECT_EQ(UserSettingsFile(m_file).check(), kDefaults);
    EXPECT_EQ(slurp(backup()), bytes);
}

TEST_F(UserSettingsFileTest, WhenNothingCanBeWrittenTheDefaultsStillApply) {
    fs::path blocker = m_dir / "file-not-folder";
    std::ofstream(blocker) << "x";
    EXPECT_EQ(UserSettingsFile(blocker / UserSettingsFile::kFileName).check(), kDefaults);
}

}  // namespace
