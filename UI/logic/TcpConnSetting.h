// ko::TcpConnSetting: the reset of the manual server setting file
// "IpSetting.cfg" (KEY=value lines with ENABLE, HOST and PORT) in the data
// folder. The reset turns the setting off and keeps the address the user
// typed, so it can be turned on again later.
//
// Thread affinity: any thread; the file is replaced by a rename, so a reader
// sees either the old or the new text.
#pragma once

#include <filesystem>
#include <string>

namespace ko {

class TcpConnSetting {
public:
    static constexpr const char* kFileName = "IpSetting.cfg";
    static constexpr const char* kDefaultHost = "0.0.0.0";

    // Paths::appDataDir() / kFileName.
    static std::filesystem::path filePath();
    // The text a reset writes: exactly "ENABLE=0\nHOST=<host>\nPORT=<port>"
    // (no final line break).
    static std::string resetText(const std::string& host, const std::string& port);
    // Rewrites an existing, readable UTF-8 file with resetText() of its old
    // HOST (kDefaultHost when it has none) and PORT (empty when none). A
    // missing, unreadable or non-UTF-8 file stays as it is. True when the file
    // was rewritten; every failure is logged.
    static bool reset(const std::filesystem::path& file);
};

}  // namespace ko
