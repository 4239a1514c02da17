// The replacing copy. The same-file check comes before the removal: removing
// the destination when it is the source would lose the file.
#include "Biz/Util/FileManagerTool.h"

#include "Biz/Log/LogHelper.h"
#include "Biz/Util/FileHelper.h"

#include <filesystem>
#include <system_error>

namespace ko {

bool FileManagerTool::copyFile(const std::string& from, const std::string& to) {
    namespace fs = std::filesystem;
    if (from.empty() || to.empty()) return false;
    std::error_code ec;
    if (from == to || (fs::equivalent(from, to, ec) && !ec)) return true;
    const auto folder = FileHelper::directoryAtPath(to);
    if (folder.empty() || fs::is_directory(folder, ec)) {
        if (fs::exists(fs::symlink_status(to, ec))) {
            fs::remove_all(to, ec);
            if (ec) KO_LOG(LogHelper::kError, "error : delete file " + to + " ");
        }
    } else {
        fs::create_directories(folder, ec);
        if (ec) KO_LOG(LogHelper::kError, "error : create dir : " + folder);
    }
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        KO_LOG(LogHelper::kError, "error : copy file " + from + " to " + to);
        return false;
    }
    return true;
}

}  // namespace ko
