// The user settings file. The version test reads the leading decimal digits
// of VERSION the way a lenient integer conversion does ("2" and "2 " are 2,
// "x" is 0), so a hand-edited file with a trailing blank still counts.
// Invalid UTF-8 counts as unreadable: its bytes survive in the .bak copy.
#include "Biz/Util/UserSettingsFile.h"

#include "Biz/Log/KeyValueText.h"
#include "Biz/Log/LogHelper.h"
#include "platform/Paths.h"
#include "platform/Utf16.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace ko {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr const char* kUserSettingsFileTag = "UserSettingsFile";
constexpr const char* kErrorDomain = "UserSettingsFile";

std::optional<std::string> readUtf8(const fs::path& file, Error& error) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
        error = Error(kErrorDomain, 1, "cannot read " + file.string());
        return std::nullopt;
    }
    std::string bytes = text.str();
    if (fromUtf16(toUtf16(bytes)) != bytes) {
        error = Error(kErrorDomain, 2, file.string() + " is not UTF-8 text");
        return std::nullopt;
    }
    return bytes;
}

long versionOf(const Json& settings) {
    auto it = settings.find("VERSION");
    if (it == settings.end() || !it->is_string()) return 0;
    return std::strtol(it->get_ref<const std::string&>().c_str(), nullptr, 10);
}

}  // namespace

std::string_view UserSettingsFile::defaultText() {
    return "VERSION=1\nVERIFY_BOX=\nENABLE_VOIP_LOG=0";
}

UserSettingsFile::UserSettingsFile(fs::path file) : m_file(std::move(file)) {}

Json UserSettingsFile::check() const {
    Json settings;
    std::error_code ec;
    if (fs::exists(m_file, ec)) {
        Error error;
        if (auto text = readUtf8(m_file, error)) {
            settings = KeyValueText::decode(*text, "=");
            if (versionOf(settings) < 1) settings = writeDefault();
        } else {
            LogHelper::logError(error);
            settings = writeDefault();
        }
    } else {
        settings = writeDefault();
    }
    LogHelper::logWithLevel(LogHelper::kInfo, kUserSettingsFileTag, "user setting: " + settings.dump());
    return settings;
}

Json UserSettingsFile::writeDefault() const {
    std::error_code ec;
    if (fs::exists(m_file, ec)) {
        fs::path backup = m_file;
        backup += ".bak";
        fs::rename(m_file, backup, ec);
        LogHelper::logWithLevel(LogHelper::kWarning, kUserSettingsFileTag,
                                "replacing " + m_file.filename().string() + ", previous file kept as " +
                                    backup.filename().string() +
                                    (ec ? " (failed: " + ec.message() + ")" : ""));
    }
    Paths::ensureDir(m_file.parent_path());
    std::ofstream out(m_file, std::ios::binary | std::ios::trunc);
    out << defaultText();
    out.close();
    if (!out) {
        LogHelper::logError(
            Error(kErrorDomain, 3, "cannot write " + m_file.string() + ": " + std::strerror(errno)));
    }
    return KeyValueText::decode(defaultText(), "=");
}

}  // namespace ko
