// ko::Environment: what the application knows about itself and the machine
// it runs on.
//
// Versions in the formats servers and pages expect, the IM core's
// configuration text, device and network facts, the operating system, the
// interface and translation languages, the local user settings file, the
// dynamic configuration lookup with its default, display-sleep assertions and
// running commands. Class operations only; no instance is made.
//
// Sources on this system: the version is the application's build version;
// "kocore.cfg" is the deployment's, beside its deployment.json; machine facts
// come from SystemFacts (/proc, /sys, /etc), network facts from NetworkFacts
// (getifaddrs), the Wi-Fi name from NetworkManager (WiFiNameReader); the
// preferred localisation is the stored interface language choice, else the
// process locale; user defaults live in UserDefaults::standard().
//
// Thread affinity: every operation is safe from any thread. Two answers are
// cached for the process, each behind its own lock: the MAC address (once one
// was found; failures try again on the next call) and the user settings (once
// read). The interface language is fixed at its first use, as a language
// change takes effect at the next start. Device reads and runCommand /
// runShellScript block their caller.
#pragma once

#include "Biz/interfaces/IPreferenceManager.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ko {

class Environment {
public:
    using Json = nlohmann::ordered_json;

    // User-defaults keys.
    static constexpr const char* kSetLanguageKey = "KoSetLanguage";
    static constexpr const char* kPreferredLanguagesKey = "AppleLanguages";
    // Interface language choices stored under kSetLanguageKey.
    enum KoLanguage { kFollowSystem = 0, kSimplifiedChinese = 1, kEnglish = 2 };
    // The script version web pages are told in the User-Agent.
    static constexpr int kWebScriptVersion = 6;

    Environment() = delete;

    // --- Versions -----------------------------------------------------------
    // The application's short version, e.g. "3.1.5" (at least three parts).
    static std::string versionName();
    // With count >= 1: four components (more than count: the first four kept;
    // fewer: the first three kept and "0" added), then every "." replaced by a
    // separator other than "."; with count <= 0 the version unchanged.
    static std::string versionNameWithSeparator(std::optional<std::string_view> separator, int count);
    // The same rule over any version text.
    static std::string formatVersion(std::string_view version, std::optional<std::string_view> separator,
                                     int count);
    // "3.1.5.0".
    static std::string versionNameForUpdateChecking();
    // "3,1,5,0": what login, endpoint discovery, statistics and the IM core carry.
    static std::string versionNameInServerFormat();
    // The build number, or the empty text.
    static std::string buildTime();

    // --- IM core configuration ------------------------------------------------
    // The file koCoreConfigs() reads: "kocore.cfg" beside the deployment file.
    static std::filesystem::path koCoreConfigFile();
    // Its UTF-8 text with every "%IM_VERSION%" replaced by the server-format
    // version; the empty text (logged) when it cannot be read.
    static std::string koCoreConfigs();
    // The replacement itself.
    static std::string replaceImVersion(std::string text, std::string_view version);

    // --- Device and network facts -----------------------------------------------
    // Lower-case "aa:bb:cc:dd:ee:ff" of the primary interface; cached once found;
    // empty when none was found.
    static std::string getMacAddress();
    static std::string getHardwareUUID();
    static std::string getSerialNumber();
    // A kernel parameter by its dotted name ("kernel.osrelease"); nothing when
    // missing or empty.
    static std::optional<std::string> getSysInfoByName(const std::string& name);
    // "model|os version (three parts)|MAC address"; model "macbook-default"
    // when unknown.
    static std::string getDeviceDesc();
    // The processor's name, or "unknown".
    static std::string getCPUName();
    // Physical memory in bytes.
    static std::uint64_t getMemorySize();
    // Size of the file system of "/" in bytes; 0 when unknown.
    static std::int64_t getDiskSize();
    // Type of the file system of "/" ("ext4"); nothing when unknown.
    static std::optional<std::string> getFileSystemType();
    // Resident size of this process in bytes (logged in MiB); -1 when unknown.
    static std::int64_t getAppCurrentMemory();
    // The first IPv4 address other than 127.0.0.1, else "127.0.0.1".
    static std::string getIPAddress();
    // Every IPv4 address other than 127.0.0.1, in interface order.
    static std::vector<std::string> getAllIPV4Address();
    // The Wi-Fi network's name, or the empty text.
    static std::string getWiFiSSID();
    // "width*height" in pixels of the main display; "0*0" when none is known.
    static std::string getReso();

    // --- Operating system ------------------------------------------------------
    // "major.minor" of the system's version, or "10.9" when it cannot be told.
    static std::string osVersion();
    // The system's own long version text ("Debian GNU/Linux 12 (bookworm)").
    static std::string getOsVersion();
    static bool isOSVersion10_10();
    static bool isOSVersion10_14_orLater();
    // " macko/<update version> JsVersion/6 OSVersion/<osVersion> Launch/web".
    static std::string getUserAgentOfWebViewHttp();

    // --- Languages -------------------------------------------------------------
    // 1 when the interface is simplified Chinese, otherwise 0.
    static int getCurrentLanguage();
    // The localisation ("zh-Hans" or "en") a locale name selects
    // ("zh_CN.UTF-8", "zh-Hans", "en_US"...); Chinese other than simplified,
    // and every other language, select "en".
    static std::string localizationForLocale(std::string_view locale);
    // Applies the interface language for the next start (0 follow the system,
    // 1 simplified Chinese, 2 English) and stores it; true when the stored
    // value changed.
    static bool setKoLanguage(int language);
    // The name to show for a named object {"name", optional "multi_lang"}.
    static std::string genMultiLangName(const Json& object, const IPreferenceManager* preferences);
    static std::string genMultiLangName(const Json& object, bool showMultiLangName, int currentLanguage);
    static std::string getTranslateLanguageName(int type);
    static std::string getTranslateRequestName(int type);
    // 1 Chinese, 2 English, 5 Japanese, -1 anything else.
    static int getTextLanguage(std::string_view text);

    // --- Settings ----------------------------------------------------------------
    // The user settings of "userSetting.cfg" in the application's data folder,
    // read (and if needed replaced) once per process.
    static Json checkUserSettings();
    // The source of dynamic configuration values: this system has none.
    static std::optional<Json> getConfigDictionary(bool needCheckAllowConfig);
    // The value under key when the source holds it and it is not an empty text;
    // otherwise the default, unchanged.
    static Json getDynamicConfigByKey(std::string_view key, Json defaultValue,
                                      bool needCheckAllowConfig = true);
    static bool isNeglectDomainCheck();
    static bool isSupportVideoConf() { return true; }

    // --- Power ---------------------------------------------------------------------
    // A display-sleep assertion; 0 when none could be made (always here: see
    // the .cpp).
    static std::uint32_t preventAutoSleepWithReason(std::string_view reason);
    static void restoreAutoSleepWithId(std::uint32_t id);

    // --- Commands --------------------------------------------------------------------
    // Runs "/bin/sh -c commandLine" and answers its standard output and error
    // as one text (the exit status is not examined). Every value inserted into
    // commandLine must go through shellQuote().
    static std::string runShellScript(const std::string& commandLine);
    // One single-quoted shell word of text ("'" written as '\'').
    static std::string shellQuote(std::string_view text);
    // The same without a shell: argv[0] is the program, every other element one
    // argument as it stands. Prefer this for anything holding a path.
    static std::string runCommand(const std::vector<std::string>& argv);
};

}  // namespace ko
