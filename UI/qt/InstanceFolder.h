// ko::InstanceFolder: the private folder that holds the instance channel's
// lock file and socket: $XDG_RUNTIME_DIR/zantoko, or /tmp/zantoko-<uid> when
// the desktop names no runtime folder.
//
// Whoever can write into that folder can impersonate the running instance or
// make a second launch talk to a stranger, so the folder is trusted only
// when lstat() shows a real folder (not a link), owned by this user, with no
// access for group or others. Anything else is refused, never repaired:
// a folder of the wrong shape under /tmp may belong to someone else.
//
// Thread affinity: none; static functions on the file system.
#pragma once

#include "platform/Error.h"

#include <filesystem>

namespace ko {

class InstanceFolder {
public:
    static constexpr const char* kErrorDomain = "InstanceFolder";
    enum ErrorCode { kCannotCreate = 1, kNotAFolder = 2, kWrongOwner = 3, kOpenToOthers = 4 };

    // The folder for this user; reads XDG_RUNTIME_DIR (used only when it is
    // an absolute path).
    static std::filesystem::path defaultPath();
    // Creates the folder (mode 0700) when it is missing, then check()s it.
    static Error prepare(const std::filesystem::path& folder);
    // The lstat() checks above; an error says which one failed.
    static Error check(const std::filesystem::path& folder);
};

}  // namespace ko
