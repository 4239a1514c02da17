// ko::AppVersionCheck: the launch's record of where the program runs: the
// system, the client version in server format and the executable's path, and
// the executable's extended attributes for diagnosis. The attributes are read
// with listxattr/getxattr, never through a shell, so no path can run code.
//
// Thread affinity: any thread.
#pragma once

#include <filesystem>
#include <string>

namespace ko {

class AppVersionCheck {
public:
    static constexpr const char* kOsReleasePath = "/etc/os-release";

    // The system as os-release words it: PRETTY_NAME, else NAME and
    // VERSION_ID, else "unknown".
    static std::string osDescription(const std::filesystem::path& osRelease);
    // The running program's path (/proc/self/exe).
    static std::filesystem::path executablePath();
    // "name: value" per attribute, one a line (bytes that are not printable
    // ASCII as \xNN); "" when there are none; the system's error text when
    // they cannot be listed.
    static std::string describeExtendedAttributes(const std::filesystem::path& file);
    // Whether this system is too old for the client: never here, no supported
    // distribution is.
    static bool isUnsupportedSystem() { return false; }

    // Logs "启动信息 OS:%@ Version:%@ PATH:%@" and "应用xattr:%@" at INFO.
    static void checkOSVersionAndKoVersion(const std::filesystem::path& osRelease,
                                           const std::filesystem::path& executable);
};

}  // namespace ko
