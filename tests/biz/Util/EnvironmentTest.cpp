#include "Biz/Util/Environment.h"

#include "Biz/Util/UserSettingsFile.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using ko::Environment;
using Json = nlohmann::ordered_json;

TEST(EnvironmentTest, VersionsAreNormalisedToFourComponents) {
    struct Case {
        const char* version;
        const char* separator;  // nullptr: none given
        int count;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"3.1.5", ",", 4, "3,1,5,0"},     {"3.1.5", ".", 4, "3.1.5.0"},
        {"3.1.5", nullptr, 0, "3.1.5"},   {"3.1.5.2", ",", 4, "3,1,5,2"},
        {"3.1.5.2.7", ",", 4, "3,1,5,2"}, {"3.1.5.2.7", nullptr, 3, "3.1.5.2"},
        {"3.1.5.2", "_", 3, "3_1_5_2"},   {"3.1.5.2", nullptr, 5, "3.1.5.0"},
        {"3.1.5", ",", -1, "3.1.5"},      {"3.1.5", nullptr, 3, "3.1.5"},
        {"3.1.5", "-", 1, "3-1-5"},  // more parts than the count: at most four kept
    };
    for (const auto& c : cases) {
        std::optional<std::string_view> separator;
        if (c.separator) separator = c.separator;
        EXPECT_EQ(Environment::formatVersion(c.version, separator, c.count), c.expected)
            << c.version << " " << (c.separator ? c.separator : "none") << " " << c.count;
    }
}

TEST(EnvironmentTest, TheApplicationVersionInItsThreeFormats) {
    const std::string version = Environment::versionName();
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+(\.\d+)*)"))) << version;
    EXPECT_EQ(Environment::versionNameForUpdateChecking(), Environment::formatVersion(version, ".", 4));
    EXPECT_EQ(Environment::versionNameInServerFormat(), Environment::formatVersion(version, ",", 4));
    EXPECT_TRUE(std::regex_match(Environment::versionNameInServerFormat(), std::regex(R"(\d+,\d+,\d+,\d+)")));
}

TEST(EnvironmentTest, EveryImVersionPlaceholderIsReplaced) {
    EXPECT_EQ(Environment::replaceImVersion("a%IM_VERSION%b%IM_VERSION%%IM_VERSION%", "3,1,5,0"),
              "a3,1,5,0b3,1,5,03,1,5,0");
    // A replacement that itself looks like the placeholder is not expanded again.
    EXPECT_EQ(Environment::replaceImVersion("%IM_VERSION%", "%IM_VERSION%"), "%IM_VERSION%");
    EXPECT_EQ(Environment::replaceImVersion("none here", "1"), "none here");
}

TEST(EnvironmentTest, TheCoreConfigurationFileIsReadWithTheServerVersionFilledIn) {
    ASSERT_TRUE(fs::exists(Environment::koCoreConfigFile())) << Environment::koCoreConfigFile();
    const std::string text = Environment::koCoreConfigs();
    EXPECT_EQ(text.find("%IM_VERSION%"), std::string::npos);
    Json parsed = Json::parse(text);
    const std::string version = Environment::versionNameInServerFormat();
    EXPECT_EQ(parsed["client"]["imversion"], version);
    EXPECT_EQ(parsed["debug"]["note"], "built " + version + "/" + version);
}

TEST(EnvironmentTest, UserSettingsAreReadOnceUnderTheDataRoot) {
    const fs::path file = ko::Paths::appDataDir() / "userSetting.cfg";
    ASSERT_EQ(file.parent_path(), kotest::dataRoot());
    std::ofstream(file, std::ios::binary) << "ENABLE_VOIP_LOG=1";  // no VERSION: replaced
    Json settings = Environment::checkUserSettings();
    EXPECT_EQ(settings, Json({{"VERSION", "1"}, {"ENABLE_VOIP_LOG", "0"}}));

    std::ofstream(file, std::ios::binary) << "VERSION=3\nENABLE_VOIP_LOG=1";
    EXPECT_EQ(Environment::checkUserSettings(), settings);  // cached for the process
}

TEST(EnvironmentTest, ConcurrentFirstCallsAgreeOnTheCachedValues) {
    std::vector<std::string> macs(8);
    std::vector<Json> settings(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < macs.size(); ++i) {
        threads.emplace_back([&, i] {
            macs[i] = Environment::getMacAddress();
            settings[i] = Environment::checkUserSettings();
        });
    }
    for (auto& t : threads) t.join();
    for (std::size_t i = 1; i < macs.size(); ++i) {
        EXPECT_EQ(macs[i], macs[0]);
        EXPECT_EQ(settings[i], settings[0]);
    }
}

TEST(EnvironmentTest, DeviceFactsHaveTheirShapes) {
    const std::string mac = Environment::getMacAddress();
    if (!mac.empty()) {
        EXPECT_TRUE(std::regex_match(mac, std::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}"))) << mac;
    }
    EXPECT_EQ(Environment::getMacAddress(), mac);

    const std::string desc = Environment::getDeviceDesc();
    EXPECT_TRUE(std::regex_match(desc, std::regex(R"([^|]+\|\d+\.\d+\.\d+\|.*)"))) << desc;
    EXPECT_TRUE(desc.ends_with("|" + mac));

    EXPECT_FALSE(Environment::getCPUName().empty());
    EXPECT_GT(Environment::getMemorySize(), 0u);
    EXPECT_GT(Environment::getDiskSize(), 0);
    EXPECT_GT(Environment::getAppCurrentMemory(), 0);
    EXPECT_TRUE(std::regex_match(Environment::getReso(), std::regex(R"(\d+\*\d+)")));
    EXPECT_TRUE(std::regex_match(Environment::osVersion(), std::regex(R"(\d+\.\d+)")));
    EXPECT_FALSE(Environment::getSysInfoByName("../../etc/passwd"));
    EXPECT_TRUE(Environment::getSysInfoByName("kernel.ostype"));
}

TEST(EnvironmentTest, TheIpAddressIsTheFirstNonLoopbackOneOrLoopback) {
    auto all = Environment::getAllIPV4Address();
    for (const auto& address : all) EXPECT_NE(address, "127.0.0.1");
    EXPECT_EQ(Environment::getIPAddress(), all.empty() ? std::string("127.0.0.1") : all.front());
}

TEST(EnvironmentTest, TheUserAgentSuffixNamesVersionScriptAndSystem) {
    EXPECT_EQ(Environment::getUserAgentOfWebViewHttp(),
              " macko/" + Environment::versionNameForUpdateChecking() + " JsVersion/6 OSVersion/" +
                  Environment::osVersion() + " Launch/web");
}

TEST(EnvironmentTest, LocalesSelectSimplifiedChineseOrEnglish) {
    struct Case {
        const char* locale;
        const char* localization;
    };
    const std::vector<Case> cases = {
        {"zh_CN.UTF-8", "zh-Hans"},
        {"zh-Hans", "zh-Hans"},
        {"zh", "zh-Hans"},
        {"zh_SG", "zh-Hans"},
        {"zh-Hans-CN", "zh-Hans"},
        {"zh_TW.UTF-8", "en"},
        {"zh-Hant", "en"},
        {"zh_HK", "en"},
        {"en_US.UTF-8", "en"},
        {"de_DE@euro", "en"},
        {"C", "en"},
        {"", "en"},
        {"zhx", "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Environment::localizationForLocale(c.locale), c.localization) << c.locale;
}

TEST(EnvironmentTest, SettingTheLanguageStoresItAndAnswersWhetherItChanged) {
    ko::UserDefaults& defaults = ko::UserDefaults::standard();
    EXPECT_TRUE(Environment::setKoLanguage(Environment::kSimplifiedChinese));
    EXPECT_EQ(defaults.object("AppleLanguages"), Json::array({"zh-Hans"}));
    EXPECT_FALSE(Environment::setKoLanguage(Environment::kSimplifiedChinese));  // already stored
    EXPECT_TRUE(Environment::setKoLanguage(Environment::kEnglish));
    EXPECT_EQ(defaults.object("AppleLanguages"), Json::array({"en"}));
    EXPECT_TRUE(Environment::setKoLanguage(Environment::kFollowSystem));
    EXPECT_FALSE(defaults.object("AppleLanguages"));
    EXPECT_EQ(defaults.integer("KoSetLanguage"), 0);
    EXPECT_TRUE(Environment::setKoLanguage(7));  // stored, languages left alone
    EXPECT_FALSE(defaults.object("AppleLanguages"));
    EXPECT_EQ(ko::UserDefaults(defaults.file()).integer("KoSetLanguage"), 7);
}

class FakePreferences : public ko::IPreferenceManager {
public:
    explicit FakePreferences(bool show) : m_show(show) {}
    bool isShowMultiLangName() const override { return m_show; }

private:
    bool m_show;
};

TEST(EnvironmentTest, MultiLanguageNamesFollowThePreferenceAndTheInterface) {
    const Json full = {{"name", "研发部"}, {"multi_lang", {{"name.en_US", "R&D"}}}};
    const Json noEnglish = {{"name", "研发部"}, {"multi_lang", {{"name.en_US", ""}}}};
    const Json notADictionary = {{"name", "研发部"}, {"multi_lang", "R&D"}};
    const Json nullName = {{"name", nullptr}};
    struct Case {
        const Json& object;
        bool show;
        int language;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {full, false, 0, "研发部"},
        {full, true, 0, "R&D"},
        {full, true, 1, "研发部"},
        {noEnglish, true, 0, "研发部"},
        {notADictionary, true, 0, "研发部"},
        {nullName, true, 0, ""},
        {nullName, false, 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Environment::genMultiLangName(c.object, c.show, c.language), c.expected)
            << c.object.dump() << " show=" << c.show << " language=" << c.language;
    }
    EXPECT_EQ(Environment::genMultiLangName(full, nullptr), "研发部");
    EXPECT_EQ(Environment::genMultiLangName(full, &*std::make_unique<FakePreferences>(false)), "研发部");
    const std::string shown = Environment::genMultiLangName(full, &*std::make_unique<FakePreferences>(true));
    EXPECT_EQ(shown, Environment::getCurrentLanguage() == 1 ? "研发部" : "R&D");
}

TEST(EnvironmentTest, TranslationAnswersFollowTheInterfaceLanguage) {
    const std::string automatic = Environment::getCurrentLanguage() == 1 ? "zh" : "en";
    EXPECT_EQ(Environment::getTranslateRequestName(0), automatic);
    EXPECT_EQ(Environment::getTranslateRequestName(99), automatic);
    EXPECT_EQ(Environment::getTranslateRequestName(6), "kor");
    EXPECT_EQ(Environment::getTranslateLanguageName(99), Environment::getTranslateLanguageName(0));
    EXPECT_EQ(Environment::getTextLanguage("오늘 회의는 세 시에 시작합니다"), -1);
    EXPECT_EQ(Environment::getTextLanguage("今天下午三点开会"), 1);
    EXPECT_EQ(Environment::getTextLanguage("See you tomorrow"), 2);
    EXPECT_EQ(Environment::getTextLanguage("明日の会議"), 5);
}

TEST(EnvironmentTest, DynamicConfigurationAlwaysAnswersTheDefault) {
    const Json defaults[] = {Json("x"), Json(""), Json(42), Json::object({{"a", 1}}), Json(nullptr)};
    for (const auto& value : defaults) {
        EXPECT_EQ(Environment::getDynamicConfigByKey("ANY_KEY", value), value);
        EXPECT_EQ(Environment::getDynamicConfigByKey("ANY_KEY", value, false), value);
    }
    EXPECT_FALSE(Environment::getConfigDictionary(true));
    EXPECT_FALSE(Environment::isNeglectDomainCheck());
    EXPECT_TRUE(Environment::isSupportVideoConf());
    EXPECT_EQ(Environment::preventAutoSleepWithReason("conference"), 0u);
}

// A file name no shell could take as one word unquoted.
fs::path awkwardFile() {
    fs::path dir = kotest::dataRoot() / "shell";
    fs::create_directories(dir);
    fs::path file = dir / "it's; $HOME `x` a&b";
    std::ofstream(file) << "content";
    return file;
}

TEST(EnvironmentTest, AQuotedPathStaysOneWordInTheShell) {
    const fs::path file = awkwardFile();
    EXPECT_EQ(Environment::shellQuote("it's"), "'it'\\''s'");
    EXPECT_EQ(Environment::runShellScript("printf '[%s]' " + Environment::shellQuote(file.string())),
              "[" + file.string() + "]");
    EXPECT_EQ(Environment::runShellScript("cat " + Environment::shellQuote(file.string())), "content");

    // An inserted value cannot run a command of its own.
    const fs::path marker = kotest::dataRoot() / "shell" / "injected";
    const std::string hostile = "x'; touch " + marker.string() + "; echo '";
    Environment::runShellScript("printf %s " + Environment::shellQuote(hostile));
    EXPECT_FALSE(fs::exists(marker));
}

TEST(EnvironmentTest, ShellOutputJoinsErrorsAndIgnoresTheExitStatus) {
    EXPECT_EQ(Environment::runShellScript("echo out; echo err 1>&2; exit 4"), "out\nerr\n");
}

TEST(EnvironmentTest, TheArgumentVectorFormNeedsNoQuoting) {
    const fs::path file = awkwardFile();
    EXPECT_EQ(Environment::runCommand({"cat", file.string()}), "content");
    EXPECT_EQ(Environment::runCommand({"/nonexistent/zantoko-tool"}), "");
}

}  // namespace
