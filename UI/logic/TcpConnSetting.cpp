// Reset of the manual server setting. The new text goes to a temporary file
// beside the old one and replaces it by rename, so a crash mid-way leaves the
// old setting whole.
#include "UI/logic/TcpConnSetting.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/StringHelper.h"
#include "platform/Paths.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

namespace ko {
namespace {

namespace fs = std::filesystem;

bool isValidUtf8Text(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        unsigned minimum = 0;
        unsigned code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, code = lead & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::optional<std::string> readSettingText(const fs::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

std::string settingValue(const nlohmann::ordered_json& settings, const char* key, const char* absent) {
    const auto it = settings.find(key);
    return it != settings.end() && it->is_string() ? it->get<std::string>() : absent;
}

}  // namespace

fs::path TcpConnSetting::filePath() {
    return Paths::appDataDir() / kFileName;
}

std::string TcpConnSetting::resetText(const std::string& host, const std::string& port) {
    return "ENABLE=0\nHOST=" + host + "\nPORT=" + port;
}

bool TcpConnSetting::reset(const fs::path& file) {
    const auto text = readSettingText(file);
    if (!text) {
        KO_LOG(LogHelper::kInfo, "manual server setting not reset: no readable file at " + file.string());
        return false;
    }
    if (!isValidUtf8Text(*text)) {
        KO_LOG(LogHelper::kWarning, "manual server setting not reset: not UTF-8 text: " + file.string());
        return false;
    }
    const auto settings = StringHelper::decodeDictByStr(*text, "=");
    const auto newText =
        resetText(settingValue(settings, "HOST", kDefaultHost), settingValue(settings, "PORT", ""));

    fs::path temporary = file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << newText;
        out.flush();
        if (!out) {
            KO_LOG(LogHelper::kError, "manual server setting not written: " + temporary.string());
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) {
        KO_LOG(LogHelper::kError,
               "manual server setting not replaced: " + file.string() + ": " + error.message());
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

}  // namespace ko
