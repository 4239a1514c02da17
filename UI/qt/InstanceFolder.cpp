// The instance folder's creation and its checks. mkdir() with mode 0700
// leaves no window in which the folder is open to others (the umask can only
// take bits away); an existing folder is never chmod'ed into shape.
#include "UI/qt/InstanceFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace ko {
namespace {

Error instanceFolderError(int code, const std::filesystem::path& folder, const std::string& what) {
    return Error(InstanceFolder::kErrorDomain, code, "the instance folder " + folder.string() + " " + what);
}

}  // namespace

std::filesystem::path InstanceFolder::defaultPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::filesystem::path(runtime) / "zantoko";
    return std::filesystem::path("/tmp") / ("zantoko-" + std::to_string(::getuid()));
}

Error InstanceFolder::prepare(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return instanceFolderError(kCannotCreate, folder,
                                   std::string("cannot be made: ") + std::strerror(errno));
    return check(folder);
}

Error InstanceFolder::check(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        return instanceFolderError(kCannotCreate, folder,
                                   std::string("cannot be examined: ") + std::strerror(errno));
    if (!S_ISDIR(info.st_mode))
        return instanceFolderError(kNotAFolder, folder, "is not a folder (a link or a file)");
    if (info.st_uid != ::getuid())
        return instanceFolderError(kWrongOwner, folder, "belongs to user " + std::to_string(info.st_uid));
    if ((info.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return instanceFolderError(
            kOpenToOthers, folder,
            std::string("is open to group or others (mode ") + mode + "); it must be 0700");
    }
    return {};
}

}  // namespace ko
