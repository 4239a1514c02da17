#include "platform/UserDefaults.h"

#include "platform/Paths.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ko::UserDefaults;
using Json = nlohmann::ordered_json;

fs::path freshFile(const std::string& name) {
    fs::path dir = kotest::dataRoot() / "defaults";
    fs::create_directories(dir);
    fs::path file = dir / (name + ".json");
    fs::remove(file);
    return file;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UserDefaultsTest, ValuesSurviveIntoANewStoreOverTheSameFile) {
    fs::path file = freshFile("roundtrip");
    {
        UserDefaults store(file);
        EXPECT_TRUE(store.setObject("KoLastAppVersion", "3,1,5,0"));
        EXPECT_TRUE(store.setObject("KoSetLanguage", 2));
        EXPECT_TRUE(store.setObject("AppleLanguages", Json::array({"en"})));
        EXPECT_TRUE(store.setObject("gone", true));
        EXPECT_TRUE(store.removeObject("gone"));
    }
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.string("KoLastAppVersion"), "3,1,5,0");
    EXPECT_EQ(reopened.integer("KoSetLanguage"), 2);
    EXPECT_EQ(reopened.object("AppleLanguages"), Json::array({"en"}));
    EXPECT_FALSE(reopened.object("gone"));
    // No temporary file is left beside it.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
    }
}

TEST(UserDefaultsTest, TypedReadersAnswerTheirEmptyValueForOtherTypes) {
    UserDefaults store(freshFile("typed"));
    store.setObject("number", 7);
    store.setObject("text", "42");
    store.setObject("word", "abc");
    EXPECT_EQ(store.integer("number"), 7);
    EXPECT_EQ(store.integer("text"), 42);
    EXPECT_EQ(store.integer("word"), 0);
    EXPECT_EQ(store.integer("missing"), 0);
    EXPECT_FALSE(store.string("number"));
    EXPECT_EQ(store.string("text"), "42");
}

TEST(UserDefaultsTest, ABrokenFileIsKeptAsideAndTheDomainStartsEmpty) {
    fs::path file = freshFile("broken");
    const std::string garbage = "{\"KoSetLanguage\": 1,";  // cut short
    std::ofstream(file, std::ios::binary) << garbage;

    UserDefaults store(file);
    EXPECT_FALSE(store.object("KoSetLanguage"));
    fs::path aside = file;
    aside += ".broken";
    EXPECT_EQ(slurp(aside), garbage);

    EXPECT_TRUE(store.setObject("KoSetLanguage", 2));
    EXPECT_EQ(Json::parse(slurp(file)), Json({{"KoSetLanguage", 2}}));
}

TEST(UserDefaultsTest, AFailedWriteKeepsTheValueInMemoryAndReportsIt) {
    fs::path blocker = kotest::dataRoot() / "not-a-folder";
    std::ofstream(blocker) << "x";
    UserDefaults store(blocker / "defaults.json");  // its folder cannot be created
    EXPECT_FALSE(store.setObject("key", "value"));
    EXPECT_EQ(store.string("key"), "value");
    EXPECT_FALSE(store.synchronize());

    UserDefaults healthy(freshFile("healthy"));
    EXPECT_TRUE(healthy.synchronize());
}

TEST(UserDefaultsTest, ConcurrentWritersLoseNoKey) {
    fs::path file = freshFile("concurrent");
    UserDefaults store(file);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (int i = 0; i < 20; ++i)
                store.setObject("k" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    }
    for (auto& writer : writers) writer.join();
    Json onDisk = Json::parse(slurp(file));
    EXPECT_EQ(onDisk.size(), 80u);
    EXPECT_EQ(onDisk["k3_19"], 19);
}

TEST(UserDefaultsTest, TheStandardDomainLivesInTheConfigurationFolder) {
    EXPECT_EQ(UserDefaults::standard().file(), ko::Paths::configDir() / "ZantoMacKo.json");
    EXPECT_TRUE(UserDefaults::standard().setObject("probe", 1));
    EXPECT_TRUE(fs::exists(ko::Paths::configDir() / "ZantoMacKo.json"));
}

}  // namespace
