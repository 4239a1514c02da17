// ko::SystemFacts: facts about the machine read from the files Linux keeps
// them in.
//
// Every file is read below a root folder, "/" in the application and a
// fixture tree in tests: /proc/cpuinfo, /proc/meminfo, /proc/self/mounts,
// /proc/self/statm, /proc/sys, /sys/class/dmi/id, /sys/class/drm,
// /etc/machine-id and /etc/os-release (then /usr/lib/os-release). The disk
// size is the size of the file system holding the root folder. Each call reads
// afresh; a missing or unreadable source gives the documented empty answer.
// Thread affinity: none; a const object is safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace ko {

class SystemFacts {
public:
    // The operating system's own description, from os-release.
    struct OsRelease {
        std::string versionId;   // VERSION_ID, e.g. "12"; empty when unknown
        std::string prettyName;  // PRETTY_NAME, e.g. "Debian GNU/Linux 12 (bookworm)"
    };
    struct DisplaySize {
        std::size_t width = 0;
        std::size_t height = 0;
    };

    explicit SystemFacts(std::filesystem::path root = "/");

    // "model name" of the first processor; empty when missing.
    std::string cpuName() const;
    // MemTotal in bytes; 0 when missing.
    std::uint64_t memorySize() const;
    // Size in bytes of the file system holding the root; 0 when unknown.
    std::int64_t diskSize() const;
    // Type of the file system mounted at "/" (the last such mount wins).
    std::optional<std::string> fileSystemType() const;
    // Resident size of this process in bytes; -1 when unknown.
    std::int64_t residentMemory() const;

    // The product name of the machine; empty when unknown.
    std::string hardwareModel() const;
    // The firmware's product UUID (readable by root only) in upper case, else
    // the machine id as an upper-case 8-4-4-4-12 UUID; empty when neither.
    std::string hardwareUuid() const;
    // The firmware's product serial number (readable by root only); empty when
    // unknown or a placeholder.
    std::string serialNumber() const;

    OsRelease osRelease() const;

    // The kernel parameter named like "kernel.hostname" (dots for folders), as
    // text without its line break; nothing when missing, empty or when the
    // name is not made of letters, digits, "_", "-" and single dots.
    std::optional<std::string> kernelParameter(const std::string& name) const;

    // Pixel size of the first connected display's preferred mode.
    std::optional<DisplaySize> displaySize() const;

    const std::filesystem::path& root() const { return m_root; }

private:
    std::filesystem::path at(const char* relative) const;

    std::filesystem::path m_root;
};

}  // namespace ko
