// ko::UserSettingsFile: the local switches file "userSetting.cfg".
//
// KEY=value lines (read with KeyValueText), all values text. The file carries
// its own format version under "VERSION": a file without it, with a value
// below 1, or that cannot be read as UTF-8 text is replaced by the default
// text, whose dictionary is {"VERSION": "1", "ENABLE_VOIP_LOG": "0"} (its
// empty VERIFY_BOX line drops out). The replaced file is first kept as
// "userSetting.cfg.bak" so a user's edits are never lost. A file with a
// VERSION of 1 or more is kept exactly as written. check() always answers a
// dictionary: when even the default cannot be written it is used for the run.
// Thread affinity: none; the object holds only its path. Concurrent check()
// calls on one file are not coordinated here (Environment caches one answer).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string_view>

namespace ko {

class UserSettingsFile {
public:
    static constexpr const char* kFileName = "userSetting.cfg";
    // "VERSION=1\nVERIFY_BOX=\nENABLE_VOIP_LOG=0", no final line break.
    static std::string_view defaultText();

    explicit UserSettingsFile(std::filesystem::path file);

    // Reads, validates and if needed replaces the file; answers the settings
    // in effect and logs them ("user setting: ...").
    nlohmann::ordered_json check() const;

    const std::filesystem::path& file() const { return m_file; }

private:
    nlohmann::ordered_json writeDefault() const;

    std::filesystem::path m_file;
};

}  // namespace ko
