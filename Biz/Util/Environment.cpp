// Environment: the application's and the machine's facts, gathered from the
// readers by source (SystemFacts, NetworkFacts, WiFiNameReader,
// UserSettingsFile) and from the user-defaults store.
//
// The two process-wide caches each sit behind a mutex: the MAC address is
// computed under its lock (so concurrent first calls make one lookup) and is
// kept only once non-empty; the user settings are read under theirs once. The
// interface language is fixed with std::call_once at first use.
//
// The version comes from the build (KO_APP_VERSION, KO_APP_BUILD); commands
// never pass through a shell unless a caller asks for runShellScript, whose
// inserted values callers quote with shellQuote().
#include "Biz/Util/Environment.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/NetworkFacts.h"
#include "Biz/Util/SystemFacts.h"
#include "Biz/Util/TextLanguageGuesser.h"
#include "Biz/Util/TranslateLanguages.h"
#include "Biz/Util/UserSettingsFile.h"
#include "Biz/Util/WiFiNameReader.h"
#include "platform/Deployment.h"
#include "platform/Paths.h"
#include "platform/Subprocess.h"
#include "platform/UserDefaults.h"

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#ifndef KO_APP_VERSION
#define KO_APP_VERSION "0.0.0"
#endif
#ifndef KO_APP_BUILD
#define KO_APP_BUILD ""
#endif

namespace ko {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kEnvironmentTag = "Environment";
constexpr const char* kImVersionPlaceholder = "%IM_VERSION%";
constexpr const char* kFallbackModel = "macbook-default";
constexpr const char* kFallbackOsVersion = "10.9";

std::vector<std::string> splitDots(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find('.', start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// The leading numbers of a dotted version ("12", "22.04", "6.1.0-18-amd64").
std::vector<long> versionNumbers(std::string_view text) {
    std::vector<long> numbers;
    for (const std::string& part : splitDots(text)) {
        char* end = nullptr;
        long value = std::strtol(part.c_str(), &end, 10);
        if (end == part.c_str()) break;
        numbers.push_back(value);
        if (*end != '\0') break;
    }
    return numbers;
}

// major, minor, patch of the operating system; nothing when it cannot be told.
std::optional<std::array<long, 3>> osVersionNumbers() {
    std::vector<long> numbers = versionNumbers(SystemFacts().osRelease().versionId);
    if (numbers.empty()) return std::nullopt;
    numbers.resize(3, 0);
    return std::array<long, 3>{numbers[0], numbers[1], numbers[2]};
}

std::string kernelRelease() {
    utsname names{};
    if (::uname(&names) != 0) return {};
    return names.release;
}

// The localisation the process prefers: the stored choice, else the locale.
std::string preferredLocalization() {
    auto stored = UserDefaults::standard().object(Environment::kPreferredLanguagesKey);
    if (stored && stored->is_array() && !stored->empty() && stored->front().is_string()) {
        return Environment::localizationForLocale(stored->front().get<std::string>());
    }
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        std::string_view first(value);
        first = first.substr(0, first.find(':'));  // LANGUAGE lists several
        if (!first.empty()) return Environment::localizationForLocale(first);
    }
    return "en";
}

std::string stringValue(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

bool truthy(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        return text == "true" || text == "TRUE" || text == "YES" || text == "yes" ||
               std::atol(text.c_str()) != 0;
    }
    return false;
}

std::mutex g_macLock;
std::string g_macAddress;  // guarded by g_macLock

std::mutex g_settingsLock;
Json g_userSettings = Json::object();  // guarded by g_settingsLock

}  // namespace

// --- Versions ----------------------------------------------------------------

std::string Environment::versionName() {
    return KO_APP_VERSION;
}

std::string Environment::formatVersion(std::string_view version, std::optional<std::string_view> separator,
                                       int count) {
    if (count <= 0) return std::string(version);
    std::vector<std::string> parts = splitDots(version);
    if (static_cast<int>(parts.size()) > count) {
        parts.resize(std::min<std::size_t>(parts.size(), 4));
    } else if (static_cast<int>(parts.size()) < count) {
        parts.resize(std::min<std::size_t>(parts.size(), 3));
        parts.push_back("0");
    }
    std::string joiner = (separator && *separator != ".") ? std::string(*separator) : std::string(".");
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += joiner;
        out += parts[i];
    }
    return out;
}

std::string Environment::versionNameWithSeparator(std::optional<std::string_view> separator, int count) {
    return formatVersion(versionName(), separator, count);
}

std::string Environment::versionNameForUpdateChecking() {
    return versionNameWithSeparator(".", 4);
}

std::string Environment::versionNameInServerFormat() {
    return versionNameWithSeparator(",", 4);
}

std::string Environment::buildTime() {
    return KO_APP_BUILD;
}

// --- IM core configuration ---------------------------------------------------

fs::path Environment::koCoreConfigFile() {
    return Deployment::defaultFile().parent_path() / "kocore.cfg";
}

std::string Environment::replaceImVersion(std::string text, std::string_view version) {
    const std::string_view placeholder = kImVersionPlaceholder;
    for (std::size_t at = text.find(placeholder); at != std::string::npos;
         at = text.find(placeholder, at + version.size())) {
        text.replace(at, placeholder.size(), version);
    }
    return text;
}

std::string Environment::koCoreConfigs() {
    fs::path file = koCoreConfigFile();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        LogHelper::logWithLevel(LogHelper::kError, kEnvironmentTag, "cannot read " + file.string());
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    return replaceImVersion(text.str(), versionNameInServerFormat());
}

// --- Device and network facts --------------------------------------------------

std::string Environment::getMacAddress() {
    std::lock_guard lock(g_macLock);
    if (!g_macAddress.empty()) return g_macAddress;
    int error = 0;
    auto list = NetworkFacts::interfaceAddresses(&error);
    char line[64];
    if (error != 0) {
        std::snprintf(line, sizeof line, "getifaddrs returned 0x%08x", static_cast<unsigned>(error));
        LogHelper::logWithLevel(LogHelper::kError, kEnvironmentTag, line);
    }
    auto mac = NetworkFacts::primaryMacAddress(
        list, [](const std::string& name) { return NetworkFacts::isDeviceBacked(name); });
    if (!mac) {
        std::snprintf(line, sizeof line, "GetMACAddress returned 0x%08x", 5u);
        LogHelper::logWithLevel(LogHelper::kError, kEnvironmentTag, line);
        LogHelper::logWithLevel(LogHelper::kInfo, kEnvironmentTag, "获取mac失败，尝试用ifconf获取");
        mac = NetworkFacts::macFromInterfaceConfig();
    }
    if (mac) g_macAddress = NetworkFacts::formatMac(*mac);
    return g_macAddress;
}

std::string Environment::getHardwareUUID() {
    return SystemFacts().hardwareUuid();
}

std::string Environment::getSerialNumber() {
    return SystemFacts().serialNumber();
}

std::optional<std::string> Environment::getSysInfoByName(const std::string& name) {
    return SystemFacts().kernelParameter(name);
}

std::string Environment::getDeviceDesc() {
    std::string model = SystemFacts().hardwareModel();
    if (model.empty()) model = kFallbackModel;
    // Without a system version the kernel's stands in ("6.1.0-18-amd64" -> 6.1.0).
    std::vector<long> numbers = versionNumbers(SystemFacts().osRelease().versionId);
    if (numbers.empty()) numbers = versionNumbers(kernelRelease());
    numbers.resize(3, 0);
    std::string os =
        std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
    return model + "|" + os + "|" + getMacAddress();
}

std::string Environment::getCPUName() {
    std::string name = SystemFacts().cpuName();
    return name.empty() ? "unknown" : name;
}

std::uint64_t Environment::getMemorySize() {
    return SystemFacts().memorySize();
}

std::int64_t Environment::getDiskSize() {
    return SystemFacts().diskSize();
}

std::optional<std::string> Environment::getFileSystemType() {
    return SystemFacts().fileSystemType();
}

std::int64_t Environment::getAppCurrentMemory() {
    std::int64_t resident = SystemFacts().residentMemory();
    if (resident >= 0) {
        LogHelper::logWithLevel(LogHelper::kInfo, kEnvironmentTag,
                                "当前APP占用内存:" + std::to_string(resident >> 20) + "MB");
    }
    return resident;
}

std::string Environment::getIPAddress() {
    auto all = getAllIPV4Address();
    return all.empty() ? std::string("127.0.0.1") : all.front();
}

std::vector<std::string> Environment::getAllIPV4Address() {
    return NetworkFacts::ipv4Addresses(NetworkFacts::interfaceAddresses());
}

std::string Environment::getWiFiSSID() {
    return WiFiNameReader::currentSsid();
}

std::string Environment::getReso() {
    auto size = SystemFacts().displaySize();
    if (!size) return "0*0";
    return std::to_string(size->width) + "*" + std::to_string(size->height);
}

// --- Operating system ----------------------------------------------------------

std::string Environment::osVersion() {
    auto numbers = osVersionNumbers();
    if (!numbers) return kFallbackOsVersion;
    return std::to_string((*numbers)[0]) + "." + std::to_string((*numbers)[1]);
}

std::string Environment::getOsVersion() {
    std::string pretty = SystemFacts().osRelease().prettyName;
    if (!pretty.empty()) return pretty;
    utsname names{};
    if (::uname(&names) != 0) return {};
    return std::string(names.sysname) + " " + names.release;
}

bool Environment::isOSVersion10_10() {
    auto numbers = osVersionNumbers();
    return numbers && (*numbers)[0] == 10 && (*numbers)[1] == 10;
}

bool Environment::isOSVersion10_14_orLater() {
    auto numbers = osVersionNumbers();
    return numbers && ((*numbers)[0] > 10 || ((*numbers)[0] == 10 && (*numbers)[1] >= 14));
}

std::string Environment::getUserAgentOfWebViewHttp() {
    return " macko/" + versionNameForUpdateChecking() + " JsVersion/" + std::to_string(kWebScriptVersion) +
           " OSVersion/" + osVersion() + " Launch/web";
}

// --- Languages ------------------------------------------------------------------

std::string Environment::localizationForLocale(std::string_view locale) {
    std::string lower;
    for (char c : locale.substr(0, locale.find_first_of(".@"))) {
        lower.push_back(c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (lower != "zh" && !lower.starts_with("zh-")) return "en";
    if (lower.find("hant") != std::string::npos) return "en";
    for (const char* traditional : {"zh-tw", "zh-hk", "zh-mo"}) {
        if (lower == traditional) return "en";
    }
    return "zh-Hans";
}

int Environment::getCurrentLanguage() {
    static std::once_flag once;
    static int language = 0;
    std::call_once(once, [] { language = preferredLocalization() == "zh-Hans" ? 1 : 0; });
    return language;
}

bool Environment::setKoLanguage(int language) {
    UserDefaults& defaults = UserDefaults::standard();
    const long long before = defaults.integer(kSetLanguageKey);
    if (language == kFollowSystem) {
        defaults.removeObject(kPreferredLanguagesKey);
    } else if (language == kSimplifiedChinese) {
        defaults.setObject(kPreferredLanguagesKey, Json::array({"zh-Hans"}));
    } else if (language == kEnglish) {
        defaults.setObject(kPreferredLanguagesKey, Json::array({"en"}));
    }
    defaults.setObject(kSetLanguageKey, language);
    defaults.synchronize();
    return defaults.integer(kSetLanguageKey) != before;
}

std::string Environment::genMultiLangName(const Json& object, const IPreferenceManager* preferences) {
    bool show = preferences && preferences->isShowMultiLangName();
    return genMultiLangName(object, show, show ? getCurrentLanguage() : 0);
}

std::string Environment::genMultiLangName(const Json& object, bool showMultiLangName, int currentLanguage) {
    std::string name = stringValue(object, "name");
    if (!showMultiLangName) return name;
    std::string result = name;
    if (object.is_object() && currentLanguage == 0) {
        auto multi = object.find("multi_lang");
        if (multi != object.end() && multi->is_object()) result = stringValue(*multi, "name.en_US");
    }
    if (result.empty()) {
        LogHelper::logWithLevel(LogHelper::kInfo, kEnvironmentTag,
                                "当前语言环境(language=" + std::to_string(currentLanguage) +
                                    ")下,没有取到对应国际化名字，detail=" + object.dump() + ",");
        return name;
    }
    return result;
}

std::string Environment::getTranslateLanguageName(int type) {
    return TranslateLanguages::displayName(type, getCurrentLanguage() == 1);
}

std::string Environment::getTranslateRequestName(int type) {
    return TranslateLanguages::requestCode(type, getCurrentLanguage() == 1);
}

int Environment::getTextLanguage(std::string_view text) {
    std::string code = TextLanguageGuesser::guess(text);
    if (code.starts_with("zh")) return 1;
    if (code.starts_with("en")) return 2;
    if (code.starts_with("ja")) return 5;
    return -1;
}

// --- Settings ---------------------------------------------------------------------

Json Environment::checkUserSettings() {
    std::lock_guard lock(g_settingsLock);
    if (!g_userSettings.empty()) return g_userSettings;
    g_userSettings = UserSettingsFile(Paths::appDataDir() / UserSettingsFile::kFileName).check();
    return g_userSettings;
}

std::optional<Json> Environment::getConfigDictionary(bool) {
    return std::nullopt;
}

Json Environment::getDynamicConfigByKey(std::string_view key, Json defaultValue, bool needCheckAllowConfig) {
    auto dictionary = getConfigDictionary(needCheckAllowConfig);
    if (!dictionary || !dictionary->is_object()) return defaultValue;
    auto it = dictionary->find(key);
    if (it == dictionary->end() || it->is_null() ||
        (it->is_string() && it->get_ref<const std::string&>().empty())) {
        return defaultValue;
    }
    return *it;
}

bool Environment::isNeglectDomainCheck() {
    return truthy(getDynamicConfigByKey("NEGLECT_DOMAIN_CHECK", false, false));
}

// --- Power -------------------------------------------------------------------------

// Keeping the display awake is the desktop session's business on Linux (its
// screen-saver inhibition over the session bus, reached from the UI layer);
// the business layer has no session-bus client, so it answers "could not be
// created", which callers already handle.
std::uint32_t Environment::preventAutoSleepWithReason(std::string_view reason) {
    LogHelper::logWithLevel(LogHelper::kInfo, kEnvironmentTag,
                            "display sleep assertion not available here: " + std::string(reason));
    return 0;
}

void Environment::restoreAutoSleepWithId(std::uint32_t) {}

// --- Commands ------------------------------------------------------------------------

std::string Environment::runShellScript(const std::string& commandLine) {
    return runCommand({"/bin/sh", "-c", commandLine});
}

std::string Environment::shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

std::string Environment::runCommand(const std::vector<std::string>& argv) {
    Subprocess::Result result = Subprocess::run(argv);
    if (!result.started()) {
        LogHelper::logWithLevel(LogHelper::kError, kEnvironmentTag,
                                "cannot run command: " + result.startError);
    }
    return result.output;
}

}  // namespace ko
